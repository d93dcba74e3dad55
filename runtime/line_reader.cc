#include "runtime/line_reader.h"

#include <algorithm>
#include <array>

#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"

namespace quorvel::runtime {

namespace {
// Where the bytes of a line too long for the buffer pass on their way to
// its line end. There is one LineReader at a time, so one area will do.
std::array<std::uint8_t, LineReader::kMostPerRead> spill_area;
}  // namespace

LineReader::LineReader(host::Host& machine, host::Handle handle,
                       std::uint8_t* buffer, std::uint32_t capacity)
    : machine_(machine),
      handle_(handle),
      buffer_(buffer),
      area_(buffer),
      room_(capacity),
      chunk_(std::min(capacity, kMostPerRead)) {}

bool LineReader::fill() {
  if (filled_ == room_) {
    // Every byte of the full buffer has been taken; go on in the spill
    // area, whose bytes are read but not kept.
    area_ = spill_area.data();
    room_ = chunk_ = static_cast<std::uint32_t>(spill_area.size());
    filled_ = taken_ = 0;
  }
  const auto want = static_cast<std::uint16_t>(std::min(chunk_, room_ - filled_));
  const host::Transfer got = machine_.read(handle_, area_ + filled_, want);
  if (got.error != 0) {
    raise_error(got.error);
    return false;
  }
  if (got.count == 0) return end_of_data();
  filled_ += got.count;
  return true;
}

bool LineReader::end_of_data() {
  raise_error(kErrorEndOfData);
  return false;
}

void LineReader::give_back_unread() {
  const std::uint32_t unread = filled_ - taken_;
  if (unread == 0) return;
  const std::uint16_t error =
      machine_.move_from_current(handle_, -static_cast<std::int32_t>(unread));
  if (error != 0) raise_error(error);
}

}  // namespace quorvel::runtime
