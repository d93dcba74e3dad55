/*
 * Reads a descriptor piece by piece into one buffer that keeps some bytes already read, so that
 * short moves back need no system call. The file offset of the buffer's first byte is tracked
 * through every fill and seek.
 */
#include "host/read_ahead_file.h"

#include <unistd.h>

#include <cerrno>

#include "host/dos_codes.h"

namespace quorvel::host {

ReadAheadFile::ReadAheadFile(int fd, std::function<void()> before_waiting)
    : fd_(fd),
      before_waiting_(std::move(before_waiting)),
      buffer_(new std::uint8_t[kHistory + kReadSize]) {
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  seekable_ = at >= 0;
  buffer_start_ = seekable_ ? at : 0;
}

ReadAheadFile::~ReadAheadFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint16_t ReadAheadFile::fill() {
  // Keeps only the last kHistory bytes, which leaves room for a full read: with end_ at kHistory +
  // 100, the first 100 bytes go and buffer_start_ rises by 100.
  if (end_ > kHistory) {
    const std::size_t drop = end_ - kHistory;
    std::memmove(buffer_.get(), buffer_.get() + drop, kHistory);
    buffer_start_ += static_cast<off_t>(drop);
    next_ -= drop;
    end_ = kHistory;
  }
  if (before_waiting_) before_waiting_();
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get() + end_, kReadSize);
    // At the end of the file n is 0: success, with end_ unmoved.
    if (n >= 0) {
      end_ += static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return dos_code_for_read(errno);
  }
}

std::uint16_t ReadAheadFile::seek_outside(std::int64_t target) {
  // The target counts from the buffer's start, not the file's.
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
  // Cleared first, so the destructor does not close the descriptor again.
  fd_ = -1;
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno == EBADF ? dos::kInvalidHandle : dos::kGeneralFailure;
}

}  // namespace quorvel::host
