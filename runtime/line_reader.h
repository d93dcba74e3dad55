// The working state of one read_line: a buffer borrowed from the free
// string space, filled in chunks from the handle and consumed a byte at a
// time. Internal to the run-time library; inline, as it runs for every
// line.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/host.h"
#include "runtime/process_frame.h"
#include "runtime/string_space.h"
#include "runtime/text_file_input.h"

namespace quorvel::runtime {

class LineReader {
 public:
  static constexpr std::uint32_t kMostPerRead = 256;

  // Borrows the free string space. The room of values no longer in use is
  // taken back only once the line needs it: until then the capacity, all
  // the room there would be then, is only known to be at least a chunk.
  LineReader(host::Host& machine, host::Handle handle, StringSpace& space)
      : machine_(machine), handle_(handle), space_(space) {
    if (space_.free_at_top() < StringSpace::kOverhead + kMostPerRead) {
      space_.reclaim();
      exact_ = true;
    }
    area_ = space_.borrowed();
    room_ = room_at_top();
  }

  // True when the string space has no room for even one byte of a line.
  bool no_room() const { return room_ == 0; }

  // Consumes and gives the next byte. Fails, with the cause recorded, at
  // the end of the data, before a ^Z (which stays unread) or when a read
  // fails.
  bool take_byte(std::uint8_t& byte) {
    if (taken_ == filled_ && !fill()) return false;
    if (area_[taken_] == kEndOfFileMark) return end_of_data();
    byte = area_[taken_++];
    return true;
  }
  // Makes the last byte taken unread again.
  void put_back() { --taken_; }

  // Consumes the unread bytes up to, not including, the next CR or ^Z.
  void take_plain_bytes() { taken_ = line_end_from(taken_); }

  // Reads the first chunk; false, with the cause recorded, when the read
  // fails or finds the end of the data. The room is at least a chunk, so
  // none of fill's other cases can arise.
  bool take_first_chunk() {
    // Nearly always a whole chunk: a read of a known size is a copy of a
    // known size.
    if (room_ >= kMostPerRead) [[likely]]
      return read_chunk(kMostPerRead);
    return read_chunk(room_);
  }
  // When the first chunk holds a CR, with no ^Z before it and a byte after
  // it, takes the line up to it, the CR, and an LF right after it, and
  // gives true: what taking the bytes one by one would do, without the
  // look at each. Otherwise takes nothing and gives false.
  bool take_line_in_chunk() {
    const std::uint32_t end = line_end_from(0);
    if (end + 1 >= filled_ || area_[end] != kCR) return false;
    line_in_chunk_ = end;
    taken_ = end + 1;
    if (area_[taken_] == kLF) {
      ++taken_;
    } else if (area_[taken_] == kEndOfFileMark) {
      end_of_data();  // the data ends right after the CR
    }
    return true;
  }
  // The length of the line take_line_in_chunk took.
  std::uint32_t line_in_chunk() const { return line_in_chunk_; }

  // Moves the file position back over the bytes read but not taken.
  void give_back_unread() {
    const std::uint32_t unread = filled_ - taken_;
    if (unread == 0) return;
    const std::uint16_t error =
        machine_.move_from_current(handle_, -static_cast<std::int32_t>(unread));
    if (error != 0) raise_error(error);
  }

  // True once the buffer is full and bytes pass through the spill area.
  bool spilled() const { return spilled_; }
  // True when the line did not fit into a buffer smaller than a chunk: then
  // every byte read is unread again, and none is consumed.
  bool left_unread() const { return left_unread_; }
  // The bytes of the line that the buffer holds: those taken, or all of
  // the full buffer once bytes pass through the spill area.
  std::uint32_t kept() const { return spilled_ ? kept_ : taken_; }

 private:
  static constexpr std::uint8_t kCR = detail::kCR;
  static constexpr std::uint8_t kLF = detail::kLF;
  static constexpr std::uint8_t kEndOfFileMark = detail::kEndOfFileMark;
  // Where the bytes of a line too long for the buffer pass on their way to
  // its line end. There is one LineReader at a time, so one area will do.
  static inline std::array<std::uint8_t, kMostPerRead> spill_area_;

  bool fill();
  // Reads up to `want` bytes after those read so far.
  bool read_chunk(std::uint32_t want) {
    const host::Transfer got = machine_.read(handle_, area_ + filled_,
                                             static_cast<std::uint16_t>(want));
    if (got.error != 0) {
      raise_error(got.error);
      return false;
    }
    if (got.count == 0) return end_of_data();
    filled_ += got.count;
    return true;
  }
  // Where the first CR or ^Z lies at or after `from` among the bytes read,
  // or filled_ when there is none.
  std::uint32_t line_end_from(std::uint32_t from) const;
  // The most one read asks for: the room or 256, whichever is smaller.
  std::uint32_t chunk() const { return std::min(room_, kMostPerRead); }
  std::uint32_t room_at_top() const {
    const std::uint32_t free = space_.free_at_top();
    return free > StringSpace::kOverhead ? free - StringSpace::kOverhead : 0;
  }
  bool end_of_data() {
    raise_error(kErrorEndOfData);
    return false;
  }

  host::Host& machine_;
  const host::Handle handle_;
  StringSpace& space_;
  std::uint8_t* area_;  // the buffer, or the spill area once it is full
  std::uint32_t room_;  // of area_; the capacity once exact_
  bool exact_ = false;  // room_ is all there is: nothing is left to reclaim
  std::uint32_t kept_ = 0;
  std::uint32_t line_in_chunk_ = 0;
  bool spilled_ = false;
  bool left_unread_ = false;
  std::uint32_t filled_ = 0;
  std::uint32_t taken_ = 0;
};

inline bool LineReader::fill() {
  if (!spilled_ && !exact_ && room_ - filled_ < chunk()) {
    // The next chunk needs room held by values no longer in use.
    area_ = space_.reclaim_keeping(filled_);
    room_ = room_at_top();
    exact_ = true;
  }
  if (filled_ == room_ && !spilled_ && room_ < kMostPerRead) {
    left_unread_ = true;
    taken_ = 0;
    return false;
  }
  if (filled_ == room_) {
    // Every byte of the full buffer has been taken; go on in the spill
    // area, whose bytes are read but not kept.
    spilled_ = true;
    kept_ = filled_;
    area_ = spill_area_.data();
    room_ = static_cast<std::uint32_t>(spill_area_.size());
    filled_ = taken_ = 0;
  }
  return read_chunk(std::min(chunk(), room_ - filled_));
}

inline std::uint32_t LineReader::line_end_from(std::uint32_t from) const {
  std::uint32_t i = from;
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
    const unsigned hits =
        static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, mark)))) >>
        skip;
    if (hits != 0) {
      return block + skip + static_cast<std::uint32_t>(__builtin_ctz(hits));
    }
  }
  if (block > i) i = block;
#endif
  while (i < filled_ && area_[i] != kCR && area_[i] != kEndOfFileMark) ++i;
  return i;
}

}  // namespace quorvel::runtime
