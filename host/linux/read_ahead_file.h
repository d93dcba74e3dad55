// A file opened for reading on Linux, read ahead in large pieces so that
// the one-byte reads and short moves back of the line reader cost no system
// call each. The position it reports is always the one those reads and
// moves leave. Moves back over recently read bytes work on input that
// cannot seek too (pipes, FIFOs, terminals).
#pragma once

#include <sys/types.h>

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

  // Takes ownership of `fd`. `before_reading` runs before every read from
  // the file, told whether the file is one whose reads may wait for data
  // not there yet (anything but a regular file); it may wait for the data
  // itself.
  ReadAheadFile(int fd,
                std::function<void(int fd, bool may_wait)> before_reading);
  ~ReadAheadFile();
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  int fd() const { return fd_; }

  Transfer read(std::uint8_t* dest, std::uint16_t count);
  std::uint16_t move_from_current(std::int32_t offset);

  // Opens `window` on the bytes at hand, and takes back the position the
  // window's reads and moves have left when it is closed.
  void show_in(InputWindow& window) const {
    window.open(static_cast<Handle>(fd_), buffer_.get(), buffer_.get() + next_,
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
  std::uint16_t seek_outside(std::int64_t target);

  int fd_;
  std::function<void(int, bool)> before_reading_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t next_ = 0;  // next byte to deliver
  std::size_t end_ = 0;   // bytes in the buffer
  // The file offset of buffer_[0], for a file that can seek; elsewhere
  // (pipes, FIFOs, terminals) no offset is kept, as it could only grow.
  off_t buffer_start_ = 0;
  bool seekable_ = false;
  bool may_wait_ = false;  // not a regular file: a pipe, FIFO, terminal, ...
};

}  // namespace quorvel::host
