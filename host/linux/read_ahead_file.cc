#include "host/linux/read_ahead_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/linux/dos_codes.h"

namespace quorvel::host {

ReadAheadFile::ReadAheadFile(int fd,
                             std::function<void(int, bool)> before_reading)
    : fd_(fd),
      before_reading_(std::move(before_reading)),
      buffer_(new std::uint8_t[kHistory + kReadSize]) {
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  seekable_ = at >= 0;
  buffer_start_ = seekable_ ? at : 0;
  struct stat st {};
  may_wait_ = fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode);
}

Transfer ReadAheadFile::read(std::uint8_t* dest, std::uint16_t count) {
  if (next_ == end_) {
    if (const std::uint16_t error = fill()) return {error, 0};
  }
  const std::size_t n = std::min<std::size_t>(count, end_ - next_);
  copy_bytes(dest, buffer_.get() + next_, n);
  next_ += n;
  return {0, static_cast<std::uint16_t>(n)};
}

std::uint16_t ReadAheadFile::move_from_current(std::int32_t offset) {
  const auto target = static_cast<std::int64_t>(next_) + offset;
  if (target >= 0 && static_cast<std::size_t>(target) <= end_) {
    next_ = static_cast<std::size_t>(target);
    return 0;
  }
  return seek_outside(target);
}

ReadAheadFile::~ReadAheadFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint16_t ReadAheadFile::fill() {
  if (end_ > kHistory) {
    const std::size_t drop = end_ - kHistory;
    std::memmove(buffer_.get(), buffer_.get() + drop, kHistory);
    if (seekable_) buffer_start_ += static_cast<off_t>(drop);
    next_ -= drop;
    end_ = kHistory;
  }
  // A regular file never makes a read wait: what it holds is there, even
  // while it grows. Anything else may.
  if (before_reading_) before_reading_(fd_, may_wait_);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get() + end_, kReadSize);
    if (n >= 0) {
      end_ += static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return dos_code_for_read(errno);
  }
}

std::uint16_t ReadAheadFile::seek_outside(std::int64_t target) {
  const std::int64_t absolute = buffer_start_ + target;
  if (!seekable_ || absolute < 0) return dos::kSeekError;
  if (lseek(fd_, static_cast<off_t>(absolute), SEEK_SET) < 0) {
    return dos::kSeekError;
  }
  buffer_start_ = static_cast<off_t>(absolute);
  next_ = end_ = 0;
  return 0;
}

std::uint16_t ReadAheadFile::close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno == EBADF ? dos::kInvalidHandle : dos::kGeneralFailure;
}

}  // namespace quorvel::host
