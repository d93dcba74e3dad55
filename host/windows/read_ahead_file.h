// A file opened for reading on Windows, read ahead in large pieces so that
// the one-byte reads and short moves back of the line reader cost no system
// call each. The position it reports is always the one those reads and
// moves leave. Moves back over recently read bytes work on input that
// cannot seek too (pipes, the console).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "host/host.h"

namespace quorvel::host {

class ReadAheadFile {
 public:
  static constexpr std::size_t kReadSize = 64 * 1024;
  // Bytes kept from the previous piece, so moves back can reach them.
  static constexpr std::size_t kHistory = 4 * 1024;

  // Takes ownership of the system handle `file`, which the program knows
  // as `number`. `before_reading` runs before every read from the file,
  // told whether that read may wait for data not there yet.
  ReadAheadFile(void* file, Handle number,
                std::function<void(bool may_wait)> before_reading);
  ~ReadAheadFile();
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  Handle number() const { return number_; }

  Transfer read(std::uint8_t* dest, std::uint16_t count);
  std::uint16_t move_from_current(std::int32_t offset);

  // Opens `window` on the bytes at hand, and takes back the position the
  // window's reads and moves have left when it is closed.
  void show_in(InputWindow& window) const {
    window.open(number_, buffer_.get(), buffer_.get() + next_,
                buffer_.get() + end_);
  }
  void take_position_from(InputWindow& window) {
    if (const std::uint8_t* at = window.close()) {
      next_ = static_cast<std::size_t>(at - buffer_.get());
    }
  }

  // Closes the file; 0 or the error code.
  std::uint16_t close();

 private:
  std::uint16_t fill();
  bool data_is_waiting() const;
  std::uint16_t seek_outside(std::int64_t target);

  void* file_;
  const Handle number_;
  std::function<void(bool)> before_reading_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t next_ = 0;           // next byte to deliver
  std::size_t end_ = 0;            // bytes in the buffer
  std::int64_t buffer_start_ = 0;  // file offset of buffer_[0], on a disk
  bool seekable_ = false;          // a disk file
  bool pipe_ = false;
};

}  // namespace quorvel::host
