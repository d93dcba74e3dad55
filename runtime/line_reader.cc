#include "runtime/line_reader.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"

namespace quorvel::runtime {

namespace {
// Where the bytes of a line too long for the buffer pass on their way to
// its line end. There is one LineReader at a time, so one area will do.
std::array<std::uint8_t, LineReader::kMostPerRead> spill_area;
}  // namespace

LineReader::LineReader(host::Host& machine, host::Handle handle,
                       StringSpace& space, std::uint32_t capacity)
    : machine_(machine),
      handle_(handle),
      space_(space),
      capacity_(capacity),
      chunk_(std::min(capacity, kMostPerRead)) {
  if (space_.free_at_top() < StringSpace::kOverhead + chunk_) space_.reclaim();
  area_ = space_.borrowed();
  room_ = space_.free_at_top() - StringSpace::kOverhead;  // at most capacity_
}

bool LineReader::fill() {
  if (!spilled_ && room_ < capacity_ && room_ - filled_ < chunk_) {
    // The next chunk needs room held by values no longer in use.
    area_ = space_.reclaim_keeping(filled_);
    room_ = capacity_;
  }
  if (filled_ == room_ && !spilled_ && capacity_ < kMostPerRead) {
    left_unread_ = true;
    taken_ = 0;
    return false;
  }
  if (filled_ == room_) {
    // Every byte of the full buffer has been taken; go on in the spill
    // area, whose bytes are read but not kept.
    spilled_ = true;
    area_ = spill_area.data();
    room_ = chunk_ = static_cast<std::uint32_t>(spill_area.size());
    filled_ = taken_ = 0;
  }
  const auto want =
      static_cast<std::uint16_t>(std::min(chunk_, room_ - filled_));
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

void LineReader::take_plain_bytes() {
  std::uint32_t i = taken_;
#if defined(__SSE2__)
  // The blocks looked at start where the host's copy put its 16-byte
  // blocks, so each load is served straight from the store before it,
  // without waiting for the bytes to reach the cache.
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i mark = _mm_set1_epi8(kEndOfFileMark);
  std::uint32_t block = i & ~15u;
  unsigned skip = i - block;  // bytes of the first block already taken
  for (; block + 16 <= filled_; block += 16, skip = 0) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(area_ + block));
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
                              _mm_or_si128(_mm_cmpeq_epi8(v, cr),
                                           _mm_cmpeq_epi8(v, mark)))) >>
                          skip;
    if (hits != 0) {
      taken_ = block + skip + static_cast<std::uint32_t>(__builtin_ctz(hits));
      return;
    }
  }
  if (block > i) i = block;
#endif
  while (i < filled_ && area_[i] != kCR && area_[i] != kEndOfFileMark) ++i;
  taken_ = i;
}

void LineReader::give_back_unread() {
  const std::uint32_t unread = filled_ - taken_;
  if (unread == 0) return;
  const std::uint16_t error =
      machine_.move_from_current(handle_, -static_cast<std::int32_t>(unread));
  if (error != 0) raise_error(error);
}

}  // namespace quorvel::runtime
