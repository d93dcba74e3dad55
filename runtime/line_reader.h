// The working state of one read_line: the line is taken straight from the
// bytes the host has at hand when they hold all of it, and otherwise read in
// chunks into a buffer borrowed from the free string space. Internal to the
// run-time library; inline, as it runs for every line.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/host.h"
#include "runtime/process_frame.h"
#include "runtime/string_value.h"
#include "runtime/text_file_input.h"

namespace quorvel::runtime {

namespace detail {

// Where the first CR or ^Z lies in bytes [from, n), or n when there is none.
inline std::uint32_t find_line_end(const std::uint8_t* bytes,
                                   std::uint32_t from, std::uint32_t n) {
  std::uint32_t i = from;
#if defined(__SSE2__)
  // 16 bytes a step; a record's line end is in its first block.
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i mark = _mm_set1_epi8(kEndOfFileMark);
  for (; i + 16 <= n; i += 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, mark))));
    if (hits != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(hits));
  }
#endif
  while (i < n && bytes[i] != kCR && bytes[i] != kEndOfFileMark) ++i;
  return i;
}

// How the bytes seen so far of a line frame it.
struct LineEnd {
  std::uint32_t content = 0;  // bytes of the line's content
  std::uint32_t taken = 0;    // bytes it consumes: its content and line end
  // False when the next byte is still needed: no CR or ^Z was seen yet, or
  // the byte after the CR was not.
  bool decided = false;
  bool end_of_data = false;  // a ^Z ended the line or came right after its CR
};

// The capture's line framing, the one place it is written down. The line
// starts at bytes[0], and [0, n) are the bytes seen; the first `known` of
// them are content already. A line ends at a CR, which an LF right after it
// joins; a ^Z ends the data and is never consumed. When a line is not
// decided and no byte follows (the end of the data, or a failed read), its
// content and what it consumes are as given.
inline LineEnd frame_line(const std::uint8_t* bytes, std::uint32_t known,
                          std::uint32_t n) {
  const std::uint32_t end = find_line_end(bytes, known, n);
  if (end == n) return {n, n, false, false};
  if (bytes[end] == kEndOfFileMark) return {end, end, true, true};
  if (end + 1 == n) return {end, end + 1, false, false};
  const std::uint8_t after = bytes[end + 1];
  return {end, end + 1 + (after == kLF ? 1u : 0u), true,
          after == kEndOfFileMark};
}

}  // namespace detail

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

  // Takes the next line and its line end and gives the line's length; its
  // bytes are the first ones borrowed, and the file position is left just
  // after its line end. A failure on the way (the end of the data, a ^Z, a
  // failed read or move) is recorded and ends the line.
  //
  // A line longer than the room there is comes back empty, with 14: it is
  // read through to its line end and dropped whole, so that neither a cut
  // piece nor a tail of it can pass for a record. When the room is smaller
  // than a chunk, the space is held by the caller's values: the line is then
  // left unread, with 14, as when not even one byte fits, for a later call.
  std::uint32_t take_line() {
    // Nearly every line lies whole in the bytes the host has at hand: then
    // its end is found there, only its content is copied, and the host is
    // asked for no read and no move back. The bytes looked at are limited
    // to the room, so the line is one the chunked way would take whole too.
    const std::span<const std::uint8_t> at_hand = machine_.look(handle_);
    const detail::LineEnd line =
        detail::frame_line(at_hand.data(), 0,
                           static_cast<std::uint32_t>(
                               std::min<std::size_t>(at_hand.size(), room_)));
    if (line.decided) [[likely]] {
      machine_.pass(line.taken);
      if (line.end_of_data) end_of_data();
      // The copy last: its stores may touch any object as far as the
      // compiler knows, so the window and the error status would be read
      // back from memory after it (2 instructions a line).
      host::copy_bytes(area_, at_hand.data(), line.content);
      return line.content;
    }
    return take_in_chunks();
  }

 private:
  // Moves the file position back over the bytes read but not taken.
  void give_back_unread() {
    const std::uint32_t unread = filled_ - taken_;
    if (unread == 0) return;
    const std::uint16_t error =
        machine_.move_from_current(handle_, -static_cast<std::int32_t>(unread));
    if (error != 0) raise_error(error);
  }

  // Where the bytes of the line being read go.
  enum class State {
    kInBuffer,    // the borrowed buffer, whose bytes the line keeps
    kSpilling,    // the buffer is full: the spill area, read but not kept
    kLeftUnread,  // nothing is consumed; every byte read is unread again
  };
  // Where the bytes of a line too long for the buffer pass on their way to
  // its line end. There is one LineReader at a time, so one area will do.
  static inline std::array<std::uint8_t, kMostPerRead> spill_area_;

  std::uint32_t take_in_chunks();
  // `seen` is what the bytes in the area tell of the line so far.
  bool read_more(detail::LineEnd& seen);
  void start_spilling(detail::LineEnd& seen);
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
  State state_ = State::kInBuffer;
  std::uint8_t* area_;  // the buffer, or the spill area once spilling
  std::uint32_t room_;  // of area_; the capacity once exact_
  bool exact_ = false;  // room_ is all there is: nothing is left to reclaim
  std::uint32_t filled_ = 0;  // bytes read into area_
  std::uint32_t taken_ = 0;   // of those, consumed
  std::uint32_t kept_ = 0;  // the content the full buffer holds, once spilling
};

// The way for a line that the bytes at hand do not settle: chunks of at
// most 256 bytes are read into the buffer until the framing decides it.
inline std::uint32_t LineReader::take_in_chunks() {
  bool too_long = false;
  detail::LineEnd seen;  // what the bytes in area_ tell of the line
  while (read_more(seen)) {
    seen = detail::frame_line(area_, seen.content, filled_);
    if (state_ == State::kSpilling && seen.content > 0 && !too_long) {
      too_long = true;  // content beyond the full buffer
      raise_error(kErrorStringSpaceFull);
    }
    if (seen.decided) {
      if (seen.end_of_data) end_of_data();
      break;
    }
  }
  if (state_ == State::kLeftUnread) {
    taken_ = 0;
    raise_error(kErrorStringSpaceFull);
  } else {
    taken_ = seen.taken;
  }
  give_back_unread();
  switch (state_) {
    case State::kInBuffer:
      return seen.content;
    case State::kSpilling:
      return too_long ? 0 : kept_;
    case State::kLeftUnread:
      break;
  }
  return 0;
}

// Reads the next chunk, first making room as the state needs; false, with
// the cause recorded, when there is no more (or the line is left unread).
inline bool LineReader::read_more(detail::LineEnd& seen) {
  if (state_ == State::kInBuffer && !exact_ && room_ - filled_ < chunk()) {
    // The next chunk needs room held by values no longer in use.
    area_ = space_.reclaim_keeping(filled_);
    room_ = room_at_top();
    exact_ = true;
  }
  if (filled_ == room_) {
    if (state_ == State::kInBuffer && room_ < kMostPerRead) {
      state_ = State::kLeftUnread;
      return false;
    }
    start_spilling(seen);
  }
  return read_chunk(std::min(chunk(), room_ - filled_));
}

// Every byte of the full area has been looked at, and the line goes on in
// the spill area. A CR that ended the area and still waits for the byte
// after it is carried over as the spill area's first byte, so that the
// framing sees the two side by side; it counts as read and taken there.
inline void LineReader::start_spilling(detail::LineEnd& seen) {
  const bool cr_waits = seen.taken > seen.content;
  if (state_ == State::kInBuffer) kept_ = seen.content;
  state_ = State::kSpilling;
  area_ = spill_area_.data();
  room_ = static_cast<std::uint32_t>(spill_area_.size());
  filled_ = 0;
  seen = {};
  if (cr_waits) {
    area_[filled_++] = detail::kCR;
    seen.taken = 1;
  }
}

}  // namespace quorvel::runtime
