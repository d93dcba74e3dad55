#include "scanner/scan_pieces.h"

#include <algorithm>

#include "runtime/line_reader.h"
#include "runtime/process_frame.h"
#include "runtime/string_value.h"
#include "runtime/text_file_input.h"

namespace quorvel::scanner {

#if !defined(QUORVEL_NO_OUTPUT_WINDOW) && !defined(QUORVEL_LINE_BY_LINE)

namespace {
using namespace quorvel::runtime;
namespace detail = quorvel::runtime::detail;
using detail::frame_line;
using detail::LineEnd;

// Where the loop goes on in a line still open at the end of the bytes,
// whose content ends at `content_end`: at a record's length and a byte
// before that end, where the line is longer than that. What the loop reads
// from there is longer than a record whatever the line turns out to hold
// after those bytes, just as the whole line would be, and it reads it
// through to the same line end: the same outcome, without reading again a
// line that may fill the file. `start` is where the line starts, or -1
// where the piece before found it too long for a record.
std::int64_t inside_long_line(std::int64_t start, std::int64_t content_end) {
  return std::max(start, content_end - (kRecordLength + 1));
}
}  // namespace

std::size_t RecordPieces::most_output(std::size_t size) const {
  // A record's line and its CR per record, one more across the end, and
  // the room the step keeps for one more.
  const std::size_t records = size / (kRecordLength + 1u) + 2;
  return records * (2u * kFieldLength + kReportPrefix.size() + 2);
}

host::PieceScanner::Outcome RecordPieces::scan(
    std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end,
    bool bytes_end, std::span<std::uint8_t> out) const {
  const std::uint8_t* const base = bytes.data();
  const std::size_t size = bytes.size();
  const auto left = [&](std::size_t at) {
    return static_cast<std::uint32_t>(size - at);
  };
  Outcome outcome;
  std::size_t at = begin;
  // Where the piece starts inside a line begun before it, the rest of that
  // line is the piece before's, framed as it frames it.
  const bool after_crlf = begin >= 2 && base[begin - 1] == detail::kLF &&
                          base[begin - 2] == detail::kCR;
  if (begin > 0 && !after_crlf) {
    const LineEnd rest =
        frame_line(base + begin, left(begin), base[begin - 1] == detail::kCR);
    if (!rest.decided() || rest.end_of_data()) {
      outcome.last = bytes_end || rest.decided();
      // No line starts here; at the end of the bytes, the line is one the
      // piece before found too long for a record.
      if (!rest.decided() && bytes_end) {
        const bool after_cr = base[begin - 1] == detail::kCR;
        outcome.resume = inside_long_line(
            -1, static_cast<std::int64_t>(after_cr ? begin - 1
                                                   : begin + rest.content));
      }
      return outcome;
    }
    at = begin + rest.taken;
  }
  std::uint8_t* written = out.data();
  std::uint8_t* const out_end = out.data() + out.size();
  while (at < end) {
    // The lines whose ends are in the piece, then one across its end,
    // given the bytes to its end alone.
    PieceLines run = take_piece_lines(base + at, base + end, written, out_end);
    at = static_cast<std::size_t>(run.at - base);
    written = run.out;
    if (at >= end) break;
    const LineEnd line = frame_line(base + at, left(at), false);
    if (line.ordinary()) {
      run = take_piece_lines(base + at, base + at + line.content + 2, written,
                             out_end);
      if (run.at != base + at) {
        at = static_cast<std::size_t>(run.at - base);
        written = run.out;
        continue;
      }
    }
    // The loop takes it: a line that ends the data, or runs past the bytes
    // there are. Past the piece's bytes it is a record only where no byte
    // follows them: a line that starts in the piece and is a record ends
    // within after() bytes past it.
    outcome.last = bytes_end || line.decided() || line.ordinary();
    if (!line.decided() && bytes_end) {
      outcome.resume =
          inside_long_line(static_cast<std::int64_t>(at),
                           static_cast<std::int64_t>(at + line.content));
      outcome.written = static_cast<std::size_t>(written - out.data());
      return outcome;
    }
    break;
  }
  outcome.resume = static_cast<std::int64_t>(at);
  outcome.written = static_cast<std::size_t>(written - out.data());
  return outcome;
}

void scan_in_pieces() {
  host::Host& host = platform();
  if (!host.keeps_cursor()) return;
  const host::Handle handle = ChannelTable[kChannel - 1];
  if (handle == 0) return;
  // Whatever line came before, a record's line and its fields, each with
  // its head, find room beside what is live now (the name), with a chunk
  // to spare for the line reader, so that no record can be cut or left
  // unread for good.
  const std::uint32_t record_room = LineReader::kMostPerRead +
                                    StringSpace::held(kRecordLength) +
                                    4 * StringSpace::held(kFieldLength);
  if (string_space().free_when_reclaimed() < record_room) return;
  const RecordPieces pieces;
  host.scan_in_pieces(handle, pieces);
}

#endif

}  // namespace quorvel::scanner
