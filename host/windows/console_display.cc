#include <windows.h>

#include <algorithm>

#include "host/common/code_page_437.h"
#include "host/windows/windows_host.h"

namespace quorvel::host {

namespace {
void append(Output& output, wchar_t cell) {
  output.append(reinterpret_cast<const std::uint8_t*>(&cell), sizeof cell);
}
}  // namespace

void ConsoleDisplay::lone_line_feed(Output& output) {
  // The console's own line feed also returns to the left edge: go one row
  // down that way, then back to the column the cursor stood in.
  if (!read_console_cursor(output)) return;
  const short column = console_column_;
  answer_holds_ = false;
  append(output, L'\n');
  if (!read_console_cursor(output)) return;
  SetConsoleCursorPosition(sink_.handle(), COORD{column, console_row_});
  answer_holds_ = false;
}

Transfer ConsoleDisplay::show(Output& output, const std::uint8_t* bytes,
                              std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte == '\n' && !after_cr_) {
      lone_line_feed(output);
    } else {
      append(output, byte == '\r' || byte == '\n'
                         ? static_cast<wchar_t>(byte)
                         : static_cast<wchar_t>(code_page_437_glyph(byte)));
      follow(byte);
    }
    after_cr_ = byte == '\r';
  }
  return output.outcome(count);
}

// Only what is sure: a glyph short of the row's last column moves one on
// (at the last, the console may wrap), a CR goes to column 0, and the LF
// after it one row down within the buffer (at its last row the buffer
// scrolls), the window following a cursor that leaves it at its bottom.
// Anything else drops the answer, and the console is asked again.
void ConsoleDisplay::follow(std::uint8_t byte) {
  if (!answer_holds_) return;
  if (byte == '\r') {
    console_column_ = 0;
  } else if (byte == '\n') {
    if (!after_cr_ || console_row_ < window_top_ ||
        console_row_ > window_bottom_) {
      answer_holds_ = false;
      return;
    }
    if (console_row_ + 1 < buffer_rows_) ++console_row_;
    if (console_row_ > window_bottom_) {
      ++window_top_;
      ++window_bottom_;
    }
    reported_row_ = static_cast<std::uint8_t>(
        std::clamp(console_row_ - window_top_, 0, 255));
  } else if (console_column_ + 1 < buffer_columns_) {
    ++console_column_;
  } else {
    answer_holds_ = false;
  }
}

bool ConsoleDisplay::read_console_cursor(Output& output) {
  if (answer_holds_) return true;
  output.flush();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(sink_.handle(), &info)) return false;
  console_column_ = info.dwCursorPosition.X;
  console_row_ = info.dwCursorPosition.Y;
  window_top_ = info.srWindow.Top;
  window_bottom_ = info.srWindow.Bottom;
  buffer_columns_ = info.dwSize.X;
  buffer_rows_ = info.dwSize.Y;
  // The display the old program drew on is the console's window; the
  // buffer behind it may hold thousands of rows.
  reported_row_ = static_cast<std::uint8_t>(
      std::clamp(console_row_ - info.srWindow.Top, 0, 255));
  answer_holds_ = true;
  return true;
}

Cursor ConsoleDisplay::cursor(Output& output) {
  if (!read_console_cursor(output)) return {};
  return {reported_row_,
          static_cast<std::uint8_t>(std::min<short>(console_column_, 255))};
}

void ConsoleDisplay::set_cursor(Output& output, Cursor position) {
  if (sink_.ending() || !read_console_cursor(output)) return;
  // Rows move by their difference from the row last reported, so a move
  // within the row comes back to exactly the console's row.
  const short row = static_cast<short>(
      console_row_ + static_cast<std::int8_t>(position.row - reported_row_));
  if (row == console_row_ && position.column == 0) {
    // The console's CR does just that, and goes out with the text that
    // follows: one call to the console fewer for every progress value.
    append(output, L'\r');
    console_column_ = 0;
    after_cr_ = true;
    return;
  }
  answer_holds_ = false;
  output.flush();
  SetConsoleCursorPosition(sink_.handle(), COORD{position.column, row});
  after_cr_ = position.column == 0;
}

}  // namespace quorvel::host
