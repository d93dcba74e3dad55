#include "host/linux/linux_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/common/allocation.h"
#include "host/linux/dos_codes.h"

namespace quorvel::host {

namespace {
constexpr int kFirstFileDescriptor = 3;  // 0 to 2 are the standard streams
// Pieces of 256 KiB or 1 MiB measured no faster, for up to 1 MiB more.
constexpr std::size_t kPieceSize = 64 * 1024;

int open_read_only(const char* path) {
  for (;;) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}
// A file descriptor opened for reading. Before a read of input that may
// wait (a pipe, FIFO, terminal or device), what was written goes out, and
// the wait for the input also watches for standard output's reader going
// away, which ends the program; before every 16th read of a regular file
// a look at the output sees that too, so a scan that writes nothing for
// long still ends with its reader. On a terminal, what was written also
// shows before each read of a regular file, so that the screen keeps up
// with a long scan however rarely its progress value changes.
class LinuxFile final : public SystemFile {
 public:
  LinuxFile(int fd, bool may_wait, StandardOutput& output)
      : fd_(fd), may_wait_(may_wait), output_(output) {}
  ~LinuxFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Piece read_piece(std::uint8_t* room, std::size_t count) override {
    if (may_wait_ || output_.shows_cursor()) output_.flush();
    output_.before_reading(fd_, may_wait_);
    for (;;) {
      const ssize_t n = ::read(fd_, room, count);
      if (n >= 0) return {0, static_cast<std::size_t>(n)};
      if (errno != EINTR) return {dos_code_for_read(errno), 0};
    }
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return dos::kSeekError;
    }
    return 0;
  }
  std::uint16_t close() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return errno == EBADF ? dos::kInvalidHandle : dos::kGeneralFailure;
  }

 private:
  int fd_;
  const bool may_wait_;  // not a regular file, which never makes a read wait
  StandardOutput& output_;
};
}  // namespace

LinuxHost::LinuxHost()
    : StreamHost(output_, kPieceSize), output_(STDOUT_FILENO, output_window()) {
  start();
}

Transfer LinuxHost::write_standard_error(const std::uint8_t* bytes,
                                         std::uint16_t count) {
  const ssize_t n = ::write(STDERR_FILENO, bytes, count);
  if (n < 0) return {dos_code_for_write(errno), 0};
  return {0, static_cast<std::uint16_t>(n)};
}

StreamHost::SystemOpening LinuxHost::open_system_file(std::string_view name) {
  // The name ended by a NUL, as the system takes it.
  const auto path = make_array_or_null<char>(name.size() + 1);
  if (!path) return refused(dos::kNotEnoughMemory);
  std::copy(name.begin(), name.end(), path.get());
  path[name.size()] = '\0';
  int fd = open_read_only(path.get());
  if (fd < 0) return refused(dos_code_for_open(errno, name));

  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return refused(dos::kAccessDenied);
  }
  if (fd < kFirstFileDescriptor) {
    // Started with a standard stream closed: keep the file clear of them.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFileDescriptor);
    ::close(fd);
    if (moved < 0) return refused(dos::kNoHandleFree);
    fd = moved;
  }
  // Where the file stands, for moves outside the bytes at hand; a file
  // that cannot seek keeps no offset, as it could only grow.
  const off_t at = lseek(fd, 0, SEEK_CUR);
  auto file = make_or_null<LinuxFile>(fd, !S_ISREG(st.st_mode), output_);
  if (!file) {
    ::close(fd);
    return refused(dos::kNotEnoughMemory);
  }
  return {0, std::move(file), at >= 0 ? at : ReadAhead::kCannotSeek};
}

}  // namespace quorvel::host
