#include "host/posix/terminal_display.h"

#include <cstdio>

namespace quorvel::host {

namespace {
void append(Output& output, std::string_view bytes) {
  output.append(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                bytes.size());
}
}  // namespace

TerminalDisplay::TerminalDisplay(bool terminal) {
  if (terminal) glyphs_.emplace(locale_is_utf8());
}

void TerminalDisplay::show_byte(Output& output, std::uint8_t byte) {
  if (byte == '\r') {
    append(output, "\r");
    cursor_.column = 0;
  } else if (byte == '\n') {
    // A line feed goes one row down and keeps the column; after a CR the
    // terminal's own newline does that, elsewhere the index control does.
    append(output, after_cr_ ? "\n"
                             : "\x1b"
                               "D");
    ++cursor_.row;
  } else {
    append(output, glyphs_->of(byte));
    ++cursor_.column;
  }
  after_cr_ = byte == '\r';
}

Transfer TerminalDisplay::show(Output& output, const std::uint8_t* bytes,
                               std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) show_byte(output, bytes[i]);
  return output.outcome(count);
}

void TerminalDisplay::set_cursor(Output& output, Cursor position) {
  char sequence[16];
  if (position.row != cursor_.row) {
    const int rows = position.row - cursor_.row;
    const int n = std::snprintf(sequence, sizeof sequence, "\x1b[%d%c",
                                rows > 0 ? rows : -rows, rows > 0 ? 'B' : 'A');
    append(output, {sequence, static_cast<std::size_t>(n)});
  }
  append(output, "\r");
  if (position.column > 0) {
    const int n =
        std::snprintf(sequence, sizeof sequence, "\x1b[%dC", position.column);
    append(output, {sequence, static_cast<std::size_t>(n)});
  }
  cursor_ = position;
  after_cr_ = position.column == 0;
}

}  // namespace quorvel::host
