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

#include "base/byte_copy.h"
#include "host/host.h"
#include "runtime/process_frame.h"
#include "runtime/string_value.h"
#include "runtime/text_file_input.h"

namespace quorvel::runtime {

namespace detail {

// The bytes a line's end search stops at: a CR, or the ^Z that ends the
// data.
inline bool stops_search(std::uint8_t byte) {
  return byte == kCR || byte == kEndOfFileMark;
}

#if defined(__SSE2__)
// Of 16 bytes, those the search stops at, a bit each.
inline unsigned search_stops_in_16(const std::uint8_t* bytes) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR)),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8(kEndOfFileMark)))));
}
#endif

// Where the first CR or ^Z lies in bytes [0, n), or n when there is none.
inline std::uint32_t find_line_end(const std::uint8_t* bytes, std::uint32_t n) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  // 16 bytes a step; a record's line end is in its first block.
  for (; i + 16 <= n; i += 16) {
    const unsigned hits = search_stops_in_16(bytes + i);
    if (hits != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(hits));
  }
#endif
  while (i < n && !stops_search(bytes[i])) ++i;
  return i;
}

// Of 64 bytes, those the search stops at, a bit each: find_line_end from
// any of them is the first bit at or after it, where one is set.
inline std::uint64_t search_stops_in_64(const std::uint8_t* bytes) {
  std::uint64_t stops = 0;
#if defined(__SSE2__)
  for (unsigned i = 0; i < 64; i += 16)
    stops |= std::uint64_t{search_stops_in_16(bytes + i)} << i;
#else
  for (unsigned i = 0; i < 64; ++i)
    stops |= std::uint64_t{stops_search(bytes[i])} << i;
#endif
  return stops;
}

// What a run of bytes of a line tells of it.
struct LineEnd {
  enum class Outcome : std::uint8_t {
    // The next byte is still needed: no CR or ^Z was seen yet, or the
    // byte after the CR was not.
    kOpen = 0,
    kEnded = 1,      // at a CR, with the byte after it seen: no ^Z
    kEndOfData = 3,  // a ^Z ended the line or came right after its CR
  };
  std::uint32_t content = 0;  // of these bytes, the line's content
  std::uint32_t taken = 0;    // of these bytes, what the line consumes
  Outcome outcome = Outcome::kOpen;

  // Each a bit of the outcome: the DOS program's line reader is smaller
  // so than with a comparison each.
  bool decided() const { return (static_cast<unsigned>(outcome) & 1) != 0; }
  bool end_of_data() const { return (static_cast<unsigned>(outcome) & 2) != 0; }
  // Not decided, and the last of these bytes was the line's CR.
  bool waits_after_cr() const { return !decided() && taken > content; }
  // Framed the ordinary way: the line ends at a CR, the byte after it is
  // among these bytes and is no ^Z, and no ^Z comes first. The end test
  // before such a line says "not at end", and reading it records nothing.
  bool ordinary() const { return outcome == Outcome::kEnded; }
};

// What the byte after a line's CR makes of the line.
constexpr LineEnd::Outcome outcome_after_cr(std::uint8_t after) {
  return after == kEndOfFileMark ? LineEnd::Outcome::kEndOfData
                                 : LineEnd::Outcome::kEnded;
}

// frame_at_end's framing where the byte after the stop at `end` (a CR or a
// ^Z, where find_line_end found it) is among the bytes.
inline LineEnd frame_at_stop(const std::uint8_t* bytes, std::uint32_t end) {
  using enum LineEnd::Outcome;
  if (bytes[end] == kCR) [[likely]] {
    const std::uint8_t after = bytes[end + 1];
    return {end, end + 1 + (after == kLF ? 1u : 0u), outcome_after_cr(after)};
  }
  return {end, end, kEndOfData};  // a ^Z
}

// frame_line's framing of bytes [0, n) that do not follow the line's CR,
// given `end`: where find_line_end(bytes, n) finds the first CR or ^Z.
inline LineEnd frame_at_end(const std::uint8_t* bytes, std::uint32_t n,
                            std::uint32_t end) {
  using enum LineEnd::Outcome;
  // The usual line first: a stop, and the byte after it at hand.
  if (end + 1 < n) [[likely]]
    return frame_at_stop(bytes, end);
  if (end == n) return {n, n, kOpen};
  if (bytes[end] == kEndOfFileMark) return {end, end, kEndOfData};
  return {end, end + 1, kOpen};  // the CR is the last byte
}

// The capture's line framing, the one place it is written down (with
// frame_at_end, its part once the end search has stopped): the bytes
// [0, n) come next in the line, and `after_cr` says that the byte before
// them was the line's CR. A line ends at a CR, which an LF right after it
// joins; a ^Z ends the data and is never consumed. When a line is not
// decided and no byte follows (the end of the data, or a failed read), its
// content and what it consumes are as given.
inline LineEnd frame_line(const std::uint8_t* bytes, std::uint32_t n,
                          bool after_cr) {
  if (after_cr) {
    if (n == 0) return {0, 0, LineEnd::Outcome::kOpen};
    return {0, bytes[0] == kLF ? 1u : 0u, outcome_after_cr(bytes[0])};
  }
  return frame_at_end(bytes, n, find_line_end(bytes, n));
}

}  // namespace detail

class LineReader {
 public:
  static constexpr std::uint32_t kMostPerRead = 256;

  // Borrows the free string space. The room of values no longer in use is
  // taken back only once the line needs it: until then the capacity, all
  // the room there would be then, is only known to be at least a chunk.
  // `ended` is the channel's end-of-data flag: once a read gives no byte
  // it is set, and while it is, nothing more is read.
  LineReader(host::Handle handle, StringSpace& space, bool& ended)
      : handle_(handle), space_(space), ended_(ended) {
    if (space_.free_at_top() < StringSpace::kOverhead + kMostPerRead) {
      space_.reclaim();
      exact_ = true;
    }
    buffer_ = space_.borrowed();
    room_ = room_at_top();
  }

  // Takes the next line and its line end and gives the line's length; its
  // bytes are the first ones borrowed, and the file position is left just
  // after its line end. A failure on the way (the end of the data, a ^Z, a
  // failed read or move) is recorded and ends the line.
  //
  // A line longer than the room there is comes back empty, with 14, and
  // never in part, so that no piece of it can pass for a record. When the
  // room is less than a chunk, the caller's values hold the space, and the
  // line is left unread, so that it is read whole once they let it go; if
  // they have not by the next read, it is read through to its line end and
  // dropped, so that a scan always moves on.
  std::uint32_t take_line() {
    // Nearly every line lies whole in the bytes the host has at hand: then
    // its end is found there, only its content is copied, and the host is
    // asked for no read and no move back. The bytes looked at are limited
    // to the room, so the line is one the chunked way would take whole too.
    const std::span<const std::uint8_t> at_hand = platform().look(handle_);
    const detail::LineEnd line =
        detail::frame_line(at_hand.data(),
                           static_cast<std::uint32_t>(
                               std::min<std::size_t>(at_hand.size(), room_)),
                           false);
    if (line.decided()) [[likely]] {
      if (detail::left_unread == handle_) [[unlikely]] {
        detail::left_unread = host::kInvalidHandle;  // the line was read
      }
      platform().pass(line.taken);
      if (line.end_of_data()) end_of_data();
      // The copy last: its stores may touch any object as far as the
      // compiler knows, so the window and the error status would be read
      // back from memory after it (2 instructions a line).
      copy_bytes(buffer_, at_hand.data(), line.content);
      return line.content;
    }
    return take_in_chunks();
  }

 private:
  std::uint32_t take_in_chunks();
  // Where the next chunk of a line with `content` bytes so far goes: the
  // buffer while the content fits, else the scratch area, whose bytes pass
  // through and are not kept. Sets `want` to the most it may take.
  std::uint8_t* next_chunk(std::uint32_t content, bool after_cr,
                           std::uint32_t& want);
  // The line turned out longer than the room; false to stop reading it.
  bool too_long();
  std::uint32_t room_at_top() const {
    const std::uint32_t free = space_.free_at_top();
    return free > StringSpace::kOverhead ? free - StringSpace::kOverhead : 0;
  }
  void end_of_data() { raise_error(kErrorEndOfData); }

  // Bytes of a line too long for the buffer pass through here on their way
  // to its line end. There is one LineReader at a time, so one area will do.
  static inline std::array<std::uint8_t, kMostPerRead> scratch_;

  const host::Handle handle_;
  StringSpace& space_;
  bool& ended_;
  std::uint8_t* buffer_;  // the borrowed room, where the line's content goes
  std::uint32_t room_;    // of the buffer; the capacity once exact_
  bool exact_ = false;    // room_ is all there is: nothing is left to reclaim
  bool kept_ = true;      // every byte of content so far is in the buffer
  // The line was left unread by the read before.
  bool retry_ = false;
};

inline std::uint8_t* LineReader::next_chunk(std::uint32_t content,
                                            bool after_cr,
                                            std::uint32_t& want) {
  if (kept_ && !after_cr && !exact_ && room_ - content < kMostPerRead) {
    // The next chunk needs room held by values no longer in use.
    buffer_ = space_.reclaim_keeping(content);
    room_ = room_at_top();
    exact_ = true;
  }
  if (kept_ && !after_cr && content < room_) {
    want = std::min(kMostPerRead, room_ - content);
    return buffer_ + content;
  }
  want = kMostPerRead;
  return scratch_.data();
}

inline bool LineReader::too_long() {
  kept_ = false;
  raise_error(kErrorStringSpaceFull);
  if (room_ < kMostPerRead && !retry_) {
    detail::left_unread = handle_;
    return false;
  }
  return true;
}

// The way for a line that the bytes at hand do not settle: chunks of at
// most 256 bytes are read until the framing decides it, and the bytes read
// past its line end are given back. Kept out of the line's usual way,
// which it made slower inlined there (docs/performance.md).
[[gnu::noinline]] inline std::uint32_t LineReader::take_in_chunks() {
  // These count modulo 2^32, which a line without CR can pass; what was
  // read and not taken is at most a chunk, or a line left unread, so their
  // difference holds all the same.
  std::uint32_t content = 0;  // of the line so far
  std::uint32_t read = 0;     // bytes read by this call
  std::uint32_t taken = 0;    // of those, consumed by the line
  bool after_cr = false;
  retry_ = detail::left_unread == handle_;
  detail::left_unread = host::kInvalidHandle;
  // An ended channel has nothing at hand either, as nothing was read since.
  if (ended_) {
    end_of_data();
    return 0;
  }
  if (room_ == 0 && !too_long()) return 0;  // not even one byte fits
  for (;;) {
    std::uint32_t want = 0;
    std::uint8_t* const to = next_chunk(content, after_cr, want);
    const host::Transfer got =
        platform().read(handle_, to, static_cast<std::uint16_t>(want));
    if (got.error != 0) {
      raise_error(got.error);
      break;
    }
    if (got.count == 0) {
      ended_ = true;
      end_of_data();
      break;
    }
    read += got.count;
    const detail::LineEnd seen = detail::frame_line(to, got.count, after_cr);
    if (to == scratch_.data() && seen.content > 0 && kept_ && !too_long()) {
      taken = 0;  // left unread
      break;
    }
    content += seen.content;
    taken += seen.taken;
    after_cr = seen.waits_after_cr();
    if (seen.decided()) {
      if (seen.end_of_data()) end_of_data();
      break;
    }
  }
  if (read != taken) {
    const std::uint16_t error = platform().move_from_current(
        handle_, -static_cast<std::int32_t>(read - taken));
    if (error != 0) raise_error(error);
  }
  return kept_ ? content : 0;
}

}  // namespace quorvel::runtime
