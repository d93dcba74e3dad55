#include "host/web/picked_file.h"

namespace quorvel::host {

PickedFile::PickedFile(Handle number, WorkerLink& worker,
                       std::function<void(std::int64_t)> after_reading)
    : ReadAheadFileBase(number, 0),
      worker_(worker),
      after_reading_(std::move(after_reading)) {}

std::uint16_t PickedFile::fill() {
  std::uint8_t* const room = buffer_.room_for_piece();
  const std::int64_t n =
      worker_.read_picked(next_piece_, room, ReadAheadBuffer::kReadSize);
  // The browser refuses a file changed or removed since it was picked.
  if (n < 0) return dos::kReadFault;
  buffer_.piece_read(static_cast<std::size_t>(n));
  next_piece_ += n;
  after_reading_(next_piece_);
  return 0;
}

std::uint16_t PickedFile::seek_to(std::int64_t offset) {
  if (offset < 0) return dos::kSeekError;
  next_piece_ = offset;
  buffer_.restart_at(offset);
  return 0;
}

}  // namespace quorvel::host
