#include "host/linux/linux_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/linux/dos_codes.h"

namespace quorvel::host {

namespace {
constexpr int kFirstFileDescriptor = 3;  // 0 to 2 are the standard streams

int open_read_only(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}
}  // namespace

LinuxHost::LinuxHost()
    : output_(STDOUT_FILENO, output_window()), files_(input_window()) {
  if (!output_.shows_cursor()) keep_cursor_here();
}

LinuxHost::~LinuxHost() = default;

void LinuxHost::end_process(std::uint8_t code) {
  output_.flush();
  std::exit(code);
}

Transfer LinuxHost::do_write(Handle handle, const std::uint8_t* bytes,
                             std::uint16_t count) {
  if (handle == kStandardOutput) return output_.write(bytes, count);
  if (files_.holds(handle)) return {dos::kAccessDenied, 0};
  if (handle != kStandardError) return {dos::kInvalidHandle, 0};
  output_.flush();  // keep the two streams in the order they were written
  const ssize_t n = ::write(STDERR_FILENO, bytes, count);
  if (n < 0) return {dos_code_for_write(errno), 0};
  return {0, static_cast<std::uint16_t>(n)};
}

Opened LinuxHost::open_for_reading(std::string_view name) {
  // A NUL would end the name early and so name some other file.
  if (name.find('\0') != std::string_view::npos) {
    return {dos::kFileNotFound, kInvalidHandle};
  }
  const std::size_t slot = files_.free_slot();
  if (slot == files_.kNoSlot) return {dos::kNoHandleFree, kInvalidHandle};

  // Opening a FIFO waits for its writer: what was written so far shows first.
  output_.flush();
  const std::string path(name);
  int fd = open_read_only(path);
  if (fd < 0) return {dos_code_for_open(errno, name), kInvalidHandle};

  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {dos::kAccessDenied, kInvalidHandle};
  }
  if (fd < kFirstFileDescriptor) {
    // Started with a standard stream closed: keep the file clear of them.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFileDescriptor);
    ::close(fd);
    if (moved < 0) return {dos::kNoHandleFree, kInvalidHandle};
    fd = moved;
  }
  if (fd >= kInvalidHandle) {
    ::close(fd);
    return {dos::kNoHandleFree, kInvalidHandle};
  }
  // Before a read ahead of input that may wait (a pipe, FIFO, terminal or
  // device), what was written goes out, and the wait for the input also
  // watches for standard output's reader going away, which ends the
  // program; before every other read ahead a look at the output sees that
  // too, so a scan that writes nothing for long still ends with its
  // reader. On a terminal, what was written also shows before each read
  // ahead of a regular file, so that the screen keeps up with a long scan
  // however rarely its progress value changes.
  files_.put(slot, std::make_unique<ReadAheadFile>(
                       fd, [this](int file, bool may_wait) {
                         if (may_wait || output_.shows_cursor()) {
                           output_.flush();
                         }
                         output_.before_reading(file, may_wait);
                       }));
  return {0, static_cast<Handle>(fd)};
}

Transfer LinuxHost::do_read(Handle handle, std::uint8_t* dest,
                            std::uint16_t count) {
  return files_.read(handle, dest, count);
}

std::uint16_t LinuxHost::do_move_from_current(Handle handle,
                                              std::int32_t offset) {
  return files_.move_from_current(handle, offset);
}

std::uint16_t LinuxHost::close(Handle handle) { return files_.close(handle); }

Cursor LinuxHost::do_cursor(std::uint8_t /*page*/) { return output_.cursor(); }

void LinuxHost::do_set_cursor(std::uint8_t /*page*/, Cursor position) {
  output_.set_cursor(position);
}

}  // namespace quorvel::host
