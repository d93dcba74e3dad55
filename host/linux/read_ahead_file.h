// A file opened for reading on Linux, read ahead in large pieces (see
// ReadAheadBuffer), so that the line reader finds whole lines at hand and
// its reads and moves back cost no system call each, on input that cannot
// seek too (pipes, FIFOs, terminals).
#pragma once

#include <cstdint>
#include <functional>

#include "host/common/read_ahead_buffer.h"
#include "host/host.h"

namespace quorvel::host {

class ReadAheadFile {
 public:
  // Takes ownership of `fd`. `before_reading` runs before every read from
  // the file, told whether the file is one whose reads may wait for data
  // not there yet (anything but a regular file); it may wait for the data
  // itself.
  ReadAheadFile(int fd,
                std::function<void(int fd, bool may_wait)> before_reading);
  ~ReadAheadFile();
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  // The handle the program knows the file by: its file descriptor.
  Handle number() const { return static_cast<Handle>(fd_); }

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
  void show_in(InputWindow& window) const { buffer_.show_in(window, number()); }
  void take_position_from(InputWindow& window) {
    buffer_.take_position_from(window);
  }

  // Closes the file; 0 or the error code.
  std::uint16_t close();

 private:
  std::uint16_t fill();
  std::uint16_t seek_to(std::int64_t offset);

  int fd_;
  std::function<void(int, bool)> before_reading_;
  bool seekable_ = false;
  bool may_wait_ = false;  // not a regular file: a pipe, FIFO, terminal, ...
  ReadAheadBuffer buffer_;
};

}  // namespace quorvel::host
