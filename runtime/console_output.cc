#include "runtime/console_output.h"

#include <algorithm>

#include "runtime/process_frame.h"

namespace quorvel::runtime {

host::Handle CurrentHandle = host::kStandardOutput;

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

void print_text(std::string_view text) {
  const host::Handle handle = CurrentHandle;
  if (handle != host::kStandardOutput) clear_error();
  const auto count =
      static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
  const host::Transfer done = platform().write(
      handle, reinterpret_cast<const std::uint8_t*>(text.data()), count);
  if (done.error != 0) {
    raise_error(done.error);
  } else if (done.count < count) {
    ErrorStatus = kErrorShortWrite;  // replaces whatever was recorded
  }
}

void print_line(std::string_view text) {
  print_text(text);
  print_text(kLineEnd);
  CurrentHandle = host::kStandardOutput;
}

void move_to_column(std::uint16_t column) {
  host::Host& display = platform();
  const std::uint8_t page = display.active_page();
  host::Cursor position = display.cursor(page);
  position.column = static_cast<std::uint8_t>((column & 0xFF) - 1);
  display.set_cursor(page, position);
}

}  // namespace quorvel::runtime
