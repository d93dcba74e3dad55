#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/common/allocation.h"
#include "host/common/system_error_codes.h"
#include "host/posix/posix_calls.h"
#include "host/posix/posix_host.h"

namespace quorvel::host {

namespace {
class PosixFile final : public SystemFile {
 public:
  PosixFile(int fd, bool may_wait) : fd_(fd), may_wait_(may_wait) {}
  ~PosixFile() override {
    if (fd_ >= 0) posix_calls.close(fd_);
  }

  Piece read_piece(std::uint8_t* room, std::size_t count,
                   bool /*may_wait*/) override {
    return retried([&] { return posix_calls.read(fd_, room, count); });
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    const bool moved =
        posix_calls.lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
    return moved ? 0 : dos::kSeekError;
  }
  std::uint16_t close() override {
    const int fd = fd_;
    fd_ = -1;
    if (posix_calls.close(fd) == 0 || errno == EINTR) return 0;
    return dos_code_for_close(errno);
  }
  bool may_wait() override { return may_wait_; }
  int descriptor() const override { return fd_; }
  std::int64_t regular_size() override {
    struct stat st {};
    if (may_wait_ || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
  }
  Piece read_at(std::int64_t offset, std::uint8_t* room,
                std::size_t count) override {
    return retried(
        [&] { return ::pread(fd_, room, count, static_cast<off_t>(offset)); });
  }

 private:
  // A read, made again when a signal cut it short.
  template <class Read>
  static Piece retried(Read read) {
    for (;;) {
      const ssize_t n = read();
      if (n >= 0) return {0, static_cast<std::size_t>(n)};
      if (errno != EINTR) return {dos_code_for_read(errno), 0};
    }
  }

  int fd_;
  const bool may_wait_;  // not a regular file, which never makes a read wait
};
}  // namespace

FileSystem::Opening PosixFileSystem::open(std::string_view name) {
  // The name ended by a NUL, as the system takes it.
  const auto path = make_array_or_null<char>(name.size() + 1);
  if (!path) return refused(dos::kNotEnoughMemory);
  std::copy(name.begin(), name.end(), path.get());
  path[name.size()] = '\0';
  int fd;
  do {
    fd = posix_calls.open(path.get(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return refused(dos_code_for_open(errno, name));

  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    posix_calls.close(fd);
    return refused(dos::kAccessDenied);
  }
  if (fd <= STDERR_FILENO) {
    // Started with a standard stream closed: keep the file clear of them.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    posix_calls.close(fd);
    if (moved < 0) return refused(dos::kNoHandleFree);
    fd = moved;
  }
  // Where the file stands, for moves outside the bytes at hand.
  const off_t at = posix_calls.lseek(fd, 0, SEEK_CUR);
  auto file = make_or_null<PosixFile>(fd, !S_ISREG(st.st_mode));
  if (!file) {
    posix_calls.close(fd);
    return refused(dos::kNotEnoughMemory);
  }
  return {0, std::move(file), at >= 0 ? at : kCannotSeek};
}

}  // namespace quorvel::host
