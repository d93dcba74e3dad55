#include "runtime/text_file_input.h"

#include <algorithm>

#include "runtime/console_output.h"
#include "runtime/line_reader.h"
#include "runtime/string_value.h"

namespace quorvel::runtime {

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
  entry = opened.handle;  // its end flag is down, as it is while closed
}

String read_line(std::uint16_t channel) {
  CurrentHandle = channel_handle(channel);
  clear_error();
  StringSpace& space = string_space();
  LineReader reader(CurrentHandle, space, detail::end_flag(channel));
  const std::uint32_t length = reader.take_line();
  CurrentHandle = host::kStandardOutput;
  String line;
  // The line already lies in the borrowed room, so it is adopted without a copy; making another
  // String before this would overwrite it.
  space.adopt(line, static_cast<std::uint16_t>(length));
  return line;
}

void close_all() {
  clear_error();
  detail::left_unread = host::kInvalidHandle;
  for (std::uint16_t channel = kChannelCount; channel >= 1; --channel) {
    host::Handle& entry = ChannelTable[channel - 1];
    if (entry == 0) continue;
    const host::Handle handle = entry;
    // Cleared before the close, so a channel whose close fails still counts as closed. If channel
    // 7 fails, 6 to 1 stay open and a second call takes up there.
    entry = 0;
    detail::ended[channel - 1] = false;
    const std::uint16_t error = platform().close(handle);
    if (error != 0) {
      raise_error(error);
      return;
    }
  }
}

}  // namespace quorvel::runtime
