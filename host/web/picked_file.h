// The file the user picked, opened for reading: read ahead in large pieces
// from the worker (see ReadAheadBuffer), so that the line reader finds
// whole lines at hand. A picked file always seeks.
#pragma once

#include <cstdint>
#include <functional>

#include "host/common/read_ahead_buffer.h"
#include "host/host.h"
#include "host/web/worker_link.h"

namespace quorvel::host {

class PickedFile : public ReadAheadFileBase<PickedFile> {
 public:
  // `after_reading` is told the offset up to which the file has been read
  // after every piece.
  PickedFile(Handle number, WorkerLink& worker,
             std::function<void(std::int64_t read_to)> after_reading);

  // Nothing to give back: the browser holds the file.
  std::uint16_t close() { return 0; }

 private:
  friend class ReadAheadFileBase<PickedFile>;
  std::uint16_t fill();
  std::uint16_t seek_to(std::int64_t offset);

  WorkerLink& worker_;
  std::function<void(std::int64_t)> after_reading_;
  std::int64_t next_piece_ = 0;  // file offset of the next piece to read
};

}  // namespace quorvel::host
