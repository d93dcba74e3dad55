// Text file input: files opened read-only on numbered channels, a test for
// data left, line-by-line reading, and closing. Lines end at CR, with an LF
// right after the CR taken as part of the line end; a lone LF is data; a
// ^Z (1Ah) byte ends the data; the last line needs no line end.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "host/host.h"
#include "runtime/process_frame.h"

namespace quorvel::runtime {

inline constexpr std::array<host::Handle, kChannelCount>& ChannelTable =
    detail::process.ChannelTable;

inline constexpr std::uint16_t kErrorBadChannel = 6;
inline constexpr std::uint16_t kErrorChannelInUse = 55;
inline constexpr std::uint16_t kErrorEndOfData = 62;

inline constexpr std::uint16_t kTrue = 0xFFFF;
inline constexpr std::uint16_t kFalse = 0;

inline constexpr std::uint16_t kModeInput = 0x0001;
inline constexpr std::uint16_t kDefaultRecordLength = 0xFFFF;

// Opens the file `name` read-only on `channel`. The record length plays no
// part in input; every mode word opens for input. ErrorStatus is 0 when
// the file was opened.
void open_for_input(const String& name, std::uint16_t channel,
                    std::uint16_t record_length, std::uint16_t mode);

namespace detail {
inline constexpr std::uint16_t kStandardErrorChannel = 255;
// The bytes that frame a capture's lines and end its data.
inline constexpr std::uint8_t kCR = 0x0D;
inline constexpr std::uint8_t kLF = 0x0A;
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;
// The handle whose line the last read_line left unread: a line that does
// not fit is left unread once, and dropped if it does not fit at the next
// read of that handle either.
inline constexpr host::Handle& left_unread = process.left_unread;
inline bool names_a_channel(std::uint16_t channel) {
  return channel >= 1 && channel <= kChannelCount;
}
// The channels whose data has ended: a read of theirs gave no byte. As with
// a C stream's end-of-file flag, that end holds until the channel is
// closed: bytes that come after it (a file that grows, a terminal's next
// line after ^D) are never read, so what a scan reports is what the file
// held up to one moment, and one ^D ends a terminal's input.
inline constexpr std::array<bool, kChannelCount>& ended = process.ended;
// The channel's flag. A number outside the table (standard error's 255,
// or one that names no channel) gets a flag that is never kept.
inline bool& end_flag(std::uint16_t channel) {
  static bool never_kept;
  never_kept = false;
  return names_a_channel(channel) ? ended[channel - 1] : never_kept;
}
}  // namespace detail

// These two run for every line, so they are inline.

// The handle open on `channel`; the invalid handle (and 6 recorded) for a
// closed channel or a number that names none. Channel 255 is standard error.
inline host::Handle channel_handle(std::uint16_t channel) {
  clear_error();
  if (channel == detail::kStandardErrorChannel) return host::kStandardError;
  if (!detail::names_a_channel(channel) || ChannelTable[channel - 1] == 0) {
    ErrorStatus = kErrorBadChannel;
    return host::kInvalidHandle;
  }
  return ChannelTable[channel - 1];
}

// kTrue when the channel can deliver no more data, kFalse when another byte
// follows; consumes nothing but a ^Z it finds.
inline std::uint16_t at_end(std::uint16_t channel) {
  const host::Handle handle = channel_handle(channel);
  // The next byte, when the host has it at hand: no read, and no move back.
  const std::span<const std::uint8_t> at_hand = platform().look(handle);
  if (!at_hand.empty()) [[likely]] {
    if (at_hand.front() != detail::kEndOfFileMark) return kFalse;
    platform().pass(1);  // the ^Z stays consumed
    return kTrue;
  }
  // An ended channel has nothing at hand, as nothing was read since.
  bool& ended = detail::end_flag(channel);
  if (ended) return kTrue;
  std::uint8_t byte = 0;
  const host::Transfer got = platform().read(handle, &byte, 1);
  if (got.error != 0) {
    raise_error(got.error);
    return kTrue;
  }
  if (got.count == 0) {
    ended = true;
    return kTrue;
  }
  if (byte == detail::kEndOfFileMark) return kTrue;
  platform().move_from_current(handle, -1);  // its outcome makes no difference
  return kFalse;
}

// The next line of `channel`, without its line end. The file position is
// left just after the line end.
String read_line(std::uint16_t channel);

// Closes every open channel, from 15 down to 1; stops at a failing close.
void close_all();

}  // namespace quorvel::runtime
