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

class ReadAheadFile : public ReadAheadFileBase<ReadAheadFile> {
 public:
  // Takes ownership of `fd`, which is also the file's handle number.
  // `before_reading` runs before every read from the file, told whether
  // the file is one whose reads may wait for data not there yet (anything
  // but a regular file); it may wait for the data itself.
  ReadAheadFile(int fd,
                std::function<void(int fd, bool may_wait)> before_reading);
  ~ReadAheadFile();
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  // Closes the file; 0 or the error code.
  std::uint16_t close();

 private:
  friend class ReadAheadFileBase<ReadAheadFile>;
  std::uint16_t fill();
  std::uint16_t seek_to(std::int64_t offset);

  int fd_;
  std::function<void(int, bool)> before_reading_;
  bool seekable_ = false;
  bool may_wait_ = false;  // not a regular file: a pipe, FIFO, terminal, ...
};

}  // namespace quorvel::host
