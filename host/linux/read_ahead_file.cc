#include "host/linux/read_ahead_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/linux/dos_codes.h"

namespace quorvel::host {

namespace {
// Where `fd` stands now, or ReadAheadBuffer::kNoOffset when it cannot seek.
std::int64_t position_of(int fd) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  return at >= 0 ? at : ReadAheadBuffer::kNoOffset;
}

bool is_regular_file(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

ReadAheadFile::ReadAheadFile(int fd,
                             std::function<void(int, bool)> before_reading)
    // No offset is kept where the file cannot seek: it could only grow.
    : ReadAheadFileBase(static_cast<Handle>(fd), position_of(fd)),
      fd_(fd),
      before_reading_(std::move(before_reading)),
      seekable_(position_of(fd) >= 0),
      may_wait_(!is_regular_file(fd)) {}

ReadAheadFile::~ReadAheadFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint16_t ReadAheadFile::fill() {
  std::uint8_t* const room = buffer_.room_for_piece();
  // A regular file never makes a read wait: what it holds is there, even
  // while it grows. Anything else may.
  if (before_reading_) before_reading_(fd_, may_wait_);
  for (;;) {
    const ssize_t n = ::read(fd_, room, ReadAheadBuffer::kReadSize);
    if (n >= 0) {
      buffer_.piece_read(static_cast<std::size_t>(n));
      return 0;
    }
    if (errno != EINTR) return dos_code_for_read(errno);
  }
}

std::uint16_t ReadAheadFile::seek_to(std::int64_t offset) {
  if (!seekable_ || offset < 0) return dos::kSeekError;
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return dos::kSeekError;
  }
  buffer_.restart_at(offset);
  return 0;
}

std::uint16_t ReadAheadFile::close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno == EBADF ? dos::kInvalidHandle : dos::kGeneralFailure;
}

}  // namespace quorvel::host
