// The scan's loop over the capture's lines: what a line is, what a record
// writes, the loop's body line by line, and the step that takes the lines
// at hand many at a time where that leaves what the body would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/string_value.h"

namespace quorvel::scanner {

inline constexpr std::uint16_t kChannel = 1;
inline constexpr std::uint16_t kRecordLength = 9;
inline constexpr std::uint16_t kFirstFieldStart = 1;
inline constexpr std::uint16_t kSecondFieldStart = 6;
inline constexpr std::uint16_t kFieldLength = 4;
inline constexpr std::uint16_t kProgressColumn = 1;
inline constexpr std::string_view kReportPrefix = "Quorvel located in sector ";

// The values the loop keeps from line to line.
struct ScanValues {
  runtime::String current_line;
  runtime::String first_field;
  runtime::String second_field;
};

// The loop's body: the end test, and unless the data has ended, the next
// line's read and, for a record, its progress value and, for a match, its
// report. False once the data has ended.
bool scan_line(ScanValues& values);

// Takes the lines at hand from the first on, as long as scan_line on each
// would do only what the step does, and gives how many it took; scan_line
// then goes on from the first line it left.
std::size_t scan_lines_at_hand(ScanValues& values);

// The step where no display shows the output, over bytes of the capture
// that begin at a line's start, for the scan in pieces: takes the lines
// whose ends lie before `end`, each as the step takes it there with room
// for any line, writing their records' bytes from `out` on, up to
// `out_end`; gives where the lines not taken begin and where their bytes
// would go. Not in a build that goes line by line.
struct PieceLines {
  const std::uint8_t* at;
  std::uint8_t* out;
};
PieceLines take_piece_lines(const std::uint8_t* at, const std::uint8_t* end,
                            std::uint8_t* out, std::uint8_t* out_end);

}  // namespace quorvel::scanner
