// The file the user picked, as the read-ahead reads it (host/common/
// read_ahead.h): each piece a slice of the file read through the worker. A
// picked file always seeks.
#pragma once

#include <cstdint>
#include <functional>

#include "host/common/file_system.h"
#include "host/web/worker_link.h"

namespace quorvel::host {

class PickedFile final : public SystemFile {
 public:
  // `after_reading` is told the offset up to which the file has been read
  // after every piece.
  PickedFile(WorkerLink& worker,
             std::function<void(std::int64_t read_to)> after_reading)
      : worker_(worker), after_reading_(std::move(after_reading)) {}

  Piece read_piece(std::uint8_t* room, std::size_t count) override;
  std::uint16_t seek_to(std::int64_t offset) override;
  // Nothing to give back: the browser holds the file.
  std::uint16_t close() override { return 0; }

 private:
  WorkerLink& worker_;
  std::function<void(std::int64_t)> after_reading_;
  std::int64_t next_piece_ = 0;  // file offset of the next piece to read
};

}  // namespace quorvel::host
