// Console output: text to the handle in CurrentHandle, lines ended by
// CR LF, and the display cursor put at a column of its current row.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace quorvel::runtime {

// The handle console output writes to; standard output (1) except while a
// line is being read from a channel.
extern host::Handle CurrentHandle;

inline constexpr std::uint16_t kErrorShortWrite = 61;

// Writes `text` to CurrentHandle in one write, with no line end.
void print_text(std::string_view text);
// `text`, then CR LF as a second write; CurrentHandle is 1 afterwards.
void print_line(std::string_view text);
// Moves the display cursor to 1-based `column` of the row it stands on.
void move_to_column(std::uint16_t column);

}  // namespace quorvel::runtime
