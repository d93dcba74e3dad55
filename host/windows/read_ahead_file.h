// A file opened for reading on Windows, read ahead in large pieces (see
// ReadAheadBuffer).
#pragma once

#include <cstdint>
#include <functional>

#include "host/common/read_ahead_buffer.h"
#include "host/host.h"

namespace quorvel::host {

class ReadAheadFile {
 public:
  // Takes ownership of the system handle `file`, which the program knows
  // as `number`. `before_reading` runs before every read from the file,
  // told whether that read may wait for data not there yet.
  ReadAheadFile(void* file, Handle number,
                std::function<void(bool may_wait)> before_reading);
  ~ReadAheadFile();
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  Handle number() const { return number_; }

  Transfer read(std::uint8_t* dest, std::uint16_t count) {
    if (buffer_.used_up()) {
      if (const std::uint16_t error = fill()) return {error, 0};
    }
    return buffer_.read(dest, count);
  }
  std::uint16_t move_from_current(std::int32_t offset) {
    if (buffer_.move_within(offset)) return 0;
    return seek_to(buffer_.file_offset(offset));
  }
  void show_in(InputWindow& window) const { buffer_.show_in(window, number_); }
  void take_position_from(InputWindow& window) {
    buffer_.take_position_from(window);
  }

  // Closes the file; 0 or the error code.
  std::uint16_t close();

 private:
  std::uint16_t fill();
  bool data_is_waiting() const;
  std::uint16_t seek_to(std::int64_t offset);

  void* file_;
  const Handle number_;
  std::function<void(bool)> before_reading_;
  bool seekable_ = false;  // a disk file
  bool pipe_ = false;
  ReadAheadBuffer buffer_;
};

}  // namespace quorvel::host
