#include "runtime/text_file_input.h"

#include <algorithm>

#include "runtime/console_output.h"
#include "runtime/line_reader.h"
#include "runtime/string_space.h"

namespace quorvel::runtime {

std::array<host::Handle, kChannelCount> ChannelTable{};

void open_for_input(const String& name, std::uint16_t channel,
                    std::uint16_t /*record_length*/, std::uint16_t /*mode*/) {
  // The whole name goes to the host: cutting a long path could open a
  // different file that happens to exist.
  clear_error();
  if (!detail::names_a_channel(channel)) {
    raise_error(kErrorBadChannel);
    return;
  }
  host::Handle& entry = ChannelTable[channel - 1];
  if (entry != 0) {
    raise_error(kErrorChannelInUse);
    return;
  }
  const host::Opened opened = platform().open_for_reading(name.view());
  if (opened.error != 0) {
    raise_error(opened.error);
    return;
  }
  entry = opened.handle;
}

namespace {
// The line from where the reader stands, byte by byte, whatever its length
// and however it ends; gives its length and leaves its line end taken.
//
// A line longer than the room there is comes back empty, with 14: it is
// read through to its line end and dropped whole, so that neither a cut
// piece nor a tail of it can pass for a record. When the room is smaller
// than a chunk, the space is held by the caller's values: the line is left
// unread instead, as when not even one byte fits, for a later call.
std::uint32_t take_line(LineReader& reader) {
  std::uint8_t byte = 0;
  bool ended_by_cr = false;
  bool too_long = false;
  while (reader.take_byte(byte)) {
    if (byte == detail::kCR) {
      ended_by_cr = true;
      break;
    }
    reader.take_plain_bytes();
    if (reader.spilled() && !too_long) {
      too_long = true;
      raise_error(kErrorStringSpaceFull);
    }
  }
  std::uint32_t length = reader.kept();
  if (ended_by_cr && !reader.spilled()) --length;

  if (ended_by_cr && !reader.left_unread() && reader.take_byte(byte) &&
      byte != detail::kLF) {
    reader.put_back();
  }
  // Looking for the LF after a CR that filled the buffer can leave the
  // line unread too: then it is not taken at all, so that the next call
  // reads it whole rather than a second time.
  if (reader.left_unread()) {
    raise_error(kErrorStringSpaceFull);
    return 0;
  }
  return too_long ? 0 : length;
}
}  // namespace

String read_line(std::uint16_t channel) {
  CurrentHandle = channel_handle(channel);
  clear_error();
  String line;
  StringSpace& space = string_space();
  LineReader reader(platform(), CurrentHandle, space);
  if (reader.no_room()) {
    raise_error(kErrorStringSpaceFull);
    CurrentHandle = host::kStandardOutput;
    return line;
  }
  // Most lines end within the first chunk, with the byte after their CR;
  // those are taken at once, any other the long way. A first read that
  // fails or finds the end leaves the empty line.
  std::uint32_t length = 0;
  if (reader.take_first_chunk()) {
    length = reader.take_line_in_chunk() ? reader.line_in_chunk()
                                         : take_line(reader);
  }
  reader.give_back_unread();
  CurrentHandle = host::kStandardOutput;
  space.adopt(line, static_cast<std::uint16_t>(length));
  return line;
}

void close_all() {
  clear_error();
  for (std::uint16_t channel = kChannelCount; channel >= 1; --channel) {
    host::Handle& entry = ChannelTable[channel - 1];
    if (entry == 0) continue;
    const host::Handle handle = entry;
    entry = 0;
    const std::uint16_t error = platform().close(handle);
    if (error != 0) {
      raise_error(error);
      return;
    }
  }
}

}  // namespace quorvel::runtime
