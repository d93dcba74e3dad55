// A file opened for reading on Windows, read ahead in large pieces (see
// ReadAheadBuffer).
#pragma once

#include <cstdint>
#include <functional>

#include "host/common/read_ahead_buffer.h"
#include "host/host.h"

namespace quorvel::host {

class ReadAheadFile : public ReadAheadFileBase<ReadAheadFile> {
 public:
  // Takes ownership of the system handle `file`, which the program knows
  // as `number`. `before_reading` runs before every read from the file,
  // told whether that read may wait for data not there yet.
  ReadAheadFile(void* file, Handle number,
                std::function<void(bool may_wait)> before_reading);
  ~ReadAheadFile();
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  // Closes the file; 0 or the error code.
  std::uint16_t close();

 private:
  friend class ReadAheadFileBase<ReadAheadFile>;
  std::uint16_t fill();
  bool data_is_waiting() const;
  std::uint16_t seek_to(std::int64_t offset);

  void* file_;
  std::function<void(bool)> before_reading_;
  bool seekable_ = false;  // a disk file
  bool pipe_ = false;
};

}  // namespace quorvel::host
