#include "host/windows/read_ahead_file.h"

#include <windows.h>

#include "host/windows/error_codes.h"

namespace quorvel::host {

namespace {
// Where `file` stands now, or ReadAheadBuffer::kNoOffset when it cannot
// seek.
std::int64_t position_of(HANDLE file) {
  LARGE_INTEGER at{};
  if (GetFileType(file) != FILE_TYPE_DISK ||
      !SetFilePointerEx(file, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
    return ReadAheadBuffer::kNoOffset;
  }
  return at.QuadPart;
}
}  // namespace

ReadAheadFile::ReadAheadFile(void* file, Handle number,
                             std::function<void(bool)> before_reading)
    // No offset is kept where the file cannot seek: it could only grow.
    : ReadAheadFileBase(number, position_of(file)),
      file_(file),
      before_reading_(std::move(before_reading)),
      seekable_(position_of(file) >= 0),
      pipe_(GetFileType(file) == FILE_TYPE_PIPE) {}

ReadAheadFile::~ReadAheadFile() {
  if (file_ != nullptr) CloseHandle(file_);
}

bool ReadAheadFile::data_is_waiting() const {
  DWORD available = 0;
  return pipe_ &&
         PeekNamedPipe(file_, nullptr, 0, nullptr, &available, nullptr) &&
         available > 0;
}

std::uint16_t ReadAheadFile::fill() {
  std::uint8_t* const room = buffer_.room_for_piece();
  // A disk file never makes a read wait: what it holds is there, even while
  // it grows. Anything else may, unless data is waiting already.
  if (before_reading_) before_reading_(!seekable_ && !data_is_waiting());
  DWORD n = 0;
  if (ReadFile(file_, room, ReadAheadBuffer::kReadSize, &n, nullptr)) {
    buffer_.piece_read(n);
    return 0;
  }
  const DWORD error = GetLastError();
  // A pipe whose writer has closed it has simply ended.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  return code_for_read(error);
}

std::uint16_t ReadAheadFile::seek_to(std::int64_t offset) {
  if (!seekable_ || offset < 0) return dos::kSeekError;
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) {
    return dos::kSeekError;
  }
  buffer_.restart_at(offset);
  return 0;
}

std::uint16_t ReadAheadFile::close() {
  void* const file = file_;
  file_ = nullptr;
  if (CloseHandle(file)) return 0;
  return code_for_close(GetLastError());
}

}  // namespace quorvel::host
