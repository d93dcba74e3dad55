#include "host/windows/read_ahead_file.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "host/windows/error_codes.h"

namespace quorvel::host {

ReadAheadFile::ReadAheadFile(void* file, Handle number,
                             std::function<void(bool)> before_reading)
    : file_(file),
      number_(number),
      before_reading_(std::move(before_reading)),
      buffer_(new std::uint8_t[kHistory + kReadSize]) {
  const DWORD type = GetFileType(file_);
  LARGE_INTEGER at{};
  seekable_ = type == FILE_TYPE_DISK &&
              SetFilePointerEx(file_, LARGE_INTEGER{}, &at, FILE_CURRENT);
  buffer_start_ = seekable_ ? at.QuadPart : 0;
  pipe_ = type == FILE_TYPE_PIPE;
}

ReadAheadFile::~ReadAheadFile() {
  if (file_ != nullptr) CloseHandle(file_);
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

bool ReadAheadFile::data_is_waiting() const {
  DWORD available = 0;
  return pipe_ &&
         PeekNamedPipe(file_, nullptr, 0, nullptr, &available, nullptr) &&
         available > 0;
}

std::uint16_t ReadAheadFile::fill() {
  if (end_ > kHistory) {
    const std::size_t drop = end_ - kHistory;
    std::memmove(buffer_.get(), buffer_.get() + drop, kHistory);
    buffer_start_ += static_cast<std::int64_t>(drop);
    next_ -= drop;
    end_ = kHistory;
  }
  // A disk file never makes a read wait: what it holds is there, even while
  // it grows. Anything else may, unless data is waiting already.
  if (before_reading_) before_reading_(!seekable_ && !data_is_waiting());
  DWORD n = 0;
  if (ReadFile(file_, buffer_.get() + end_, kReadSize, &n, nullptr)) {
    end_ += n;
    return 0;
  }
  const DWORD error = GetLastError();
  // A pipe whose writer has closed it has simply ended.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  return code_for_read(error);
}

std::uint16_t ReadAheadFile::seek_outside(std::int64_t target) {
  const std::int64_t absolute = buffer_start_ + target;
  if (!seekable_ || absolute < 0) return dos::kSeekError;
  LARGE_INTEGER to{};
  to.QuadPart = absolute;
  if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) {
    return dos::kSeekError;
  }
  buffer_start_ = absolute;
  next_ = end_ = 0;
  return 0;
}

std::uint16_t ReadAheadFile::close() {
  void* const file = file_;
  file_ = nullptr;
  if (CloseHandle(file)) return 0;
  return code_for_close(GetLastError());
}

}  // namespace quorvel::host
