// The scan's loop over a large regular file's lines shared among threads,
// where the host can: each piece's lines are taken by the lines-at-hand
// step, and every line it cannot settle is left to the loop itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host.h"
#include "scanner/scan_loop.h"

namespace quorvel::scanner {

// The lines of a piece of a capture, each taken as the loop takes it. A
// piece's lines are those that start inside it: a line starts at the start
// of the scan, after a CR, or after the LF right after a CR.
class RecordPieces final : public host::PieceScanner {
 public:
  // A line that starts in the piece and is a record ends, after its CR,
  // within these bytes past the piece.
  std::size_t after() const override { return kRecordLength + 1u; }
  std::size_t most_output(std::size_t size) const override;
  Outcome scan(std::span<const std::uint8_t> bytes, std::size_t begin,
               std::size_t end, bool bytes_end,
               std::span<std::uint8_t> out) const override;
};

// Before the loop's first line: scans the lines of the capture in pieces
// where that is provably the loop's outcome, and leaves the channel where
// the loop goes on. Only where no display shows standard output, and
// where the name leaves every record and its fields room whatever else
// the space holds; everywhere else it does nothing.
#if !defined(QUORVEL_NO_OUTPUT_WINDOW) && !defined(QUORVEL_LINE_BY_LINE)
void scan_in_pieces();
#else
// A build that goes line by line: DOS's, and the tests' reference build.
inline void scan_in_pieces() {}
#endif

}  // namespace quorvel::scanner
