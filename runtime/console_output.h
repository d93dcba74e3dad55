// Console output: text to the handle in CurrentHandle, lines ended by
// CR LF, and the display cursor put at a column of its current row.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "runtime/process_frame.h"

namespace quorvel::runtime {

inline constexpr host::Handle& CurrentHandle = detail::process.CurrentHandle;

inline constexpr std::uint16_t kErrorShortWrite = 61;

// These run for every record, so they are inline. Where every write is a
// system call anyway (no output window), they are kept out of line, which
// keeps DOS's program small.
#if defined(QUORVEL_NO_OUTPUT_WINDOW)
#define QUORVEL_PRINT_CALL [[gnu::noinline]] inline
#else
#define QUORVEL_PRINT_CALL inline
#endif

// Writes `text` to CurrentHandle in one write, with no line end.
QUORVEL_PRINT_CALL void print_text(std::string_view text) {
  const host::Handle handle = CurrentHandle;
  if (handle != host::kStandardOutput) clear_error();
  const auto count =
      static_cast<std::uint16_t>(text.size() < 0xFFFF ? text.size() : 0xFFFF);
  const host::Transfer done = platform().write(
      handle, reinterpret_cast<const std::uint8_t*>(text.data()), count);
  if (done.error != 0) {
    raise_error(done.error);
  } else if (done.count < count) {
    ErrorStatus = kErrorShortWrite;  // replaces whatever was recorded
  }
}

// `text`, then CR LF as a second write; CurrentHandle is 1 afterwards.
inline void print_line(std::string_view text) {
  print_text(text);
  print_text("\r\n");
  CurrentHandle = host::kStandardOutput;
}

// Moves the display cursor to 1-based `column` of the row it stands on.
QUORVEL_PRINT_CALL void move_to_column(std::uint16_t column) {
  const std::uint8_t page = platform().active_page();
  host::Cursor position = platform().cursor(page);
  position.column = static_cast<std::uint8_t>((column & 0xFF) - 1);
  platform().set_cursor(page, position);
}

}  // namespace quorvel::runtime
