// The services for taking many lines of a channel at a time where reading
// them one by one would give the same: the window on the lines the host has
// at hand, the test that the string space has room for a line and the
// values made of it, and the state the line reads would have left once
// lines were taken. What the lines are taken for is the caller's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host.h"
#include "runtime/console_output.h"
#include "runtime/line_reader.h"
#include "runtime/process_frame.h"
#include "runtime/string_value.h"
#include "runtime/text_file_input.h"

namespace quorvel::runtime {

// The bytes of `channel` the host has at hand, from the file position on;
// none when the channel is closed or the host has none at hand. A line
// among them framed the ordinary way (LineEnd::ordinary, from frame_line)
// is one that at_end says "not at end" before and read_line frames where
// it lies, recording nothing, and gives whole when it has room.
inline std::span<const std::uint8_t> lines_at_hand(std::uint16_t channel) {
  if (!detail::names_a_channel(channel)) return {};
  const host::Handle handle = ChannelTable[channel - 1];
  if (handle == 0) return {};
  return platform().look(handle);
}

// The room test, counted so that it costs one sum a line and never counts
// less than is live. A line of `length` bytes read while `line` holds one
// of `before` bytes, and the two values of `first_length` and
// `second_length` bytes then made of it in place of `first` and `second`,
// all fit the string space whole, nothing cut and 14 never recorded, when
// length + before <= the limit returned; with 0 no line has room.
//
// The line before is held as its length and head, empty or not, and the
// two values as the larger of what they hold now and what they will.
// Where a value lies in the space makes no difference: the line reader
// and placing a value reclaim before they give up, so their outcomes
// depend only on what is live.
inline std::uint32_t room_for_lines(const String& line, const String& first,
                                    const String& second,
                                    std::uint16_t first_length,
                                    std::uint16_t second_length) {
  const StringSpace& space = string_space();
  const std::uint32_t free_now = space.free_when_reclaimed();
  if (free_now == 0) return 0;  // maybe no free entry for the line
  const std::uint32_t made =
      StringSpace::held(first_length) + StringSpace::held(second_length);
  const std::uint32_t now =
      StringSpace::held(first.length()) + StringSpace::held(second.length());
  const std::uint32_t others =
      StringSpace::kSize - free_now - StringSpace::held(line.length()) - now;
  const std::uint32_t needed =
      others + std::max(now, made) + 2 * StringSpace::kOverhead + made;
  return needed < StringSpace::kSize ? StringSpace::kSize - needed : 0;
}

// After `count` bytes of lines at hand were taken as `lines` lines, each
// framed the ordinary way and with room: the state their end tests and
// line reads would have left. The file position is past them, CurrentHandle
// is standard output, the line reader's left-unread mark is cleared if it
// was this channel's, and the error status is clear.
inline void took_lines_at_hand(std::uint16_t channel, std::size_t count,
                               std::size_t lines) {
  host::Host& host = platform();
  host.pass(count);
  host.note_lines_taken(lines);
  const host::Handle handle = ChannelTable[channel - 1];
  if (detail::left_unread == handle) detail::left_unread = host::kInvalidHandle;
  CurrentHandle = host::kStandardOutput;
  clear_error();
}

}  // namespace quorvel::runtime
