#include "host/web/picked_file.h"

namespace quorvel::host {

SystemFile::Piece PickedFile::read_piece(std::uint8_t* room,
                                         std::size_t count) {
  const std::int64_t n = worker_.read_picked(next_piece_, room, count);
  // The browser refuses a file changed or removed since it was picked.
  if (n < 0) return {dos::kReadFault, 0};
  next_piece_ += n;
  after_reading_(next_piece_);
  return {0, static_cast<std::size_t>(n)};
}

std::uint16_t PickedFile::seek_to(std::int64_t offset) {
  if (offset < 0) return dos::kSeekError;
  next_piece_ = offset;
  return 0;
}

}  // namespace quorvel::host
