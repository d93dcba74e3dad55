#include "scanner/scan_loop.h"

#include <cstring>

#include "base/byte_copy.h"
#include "host/host.h"
#include "runtime/console_output.h"
#include "runtime/line_reader.h"
#include "runtime/lines_at_hand.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"

namespace quorvel::scanner {

using namespace quorvel::runtime;

bool scan_line(ScanValues& values) {
  if (at_end(kChannel) != kFalse) return false;
  assign(values.current_line, read_line(kChannel));
  if (values.current_line.length() != kRecordLength) return true;

  assign(values.first_field,
         substring(values.current_line, kFirstFieldStart, kFieldLength));
  assign(values.second_field,
         substring(values.current_line, kSecondFieldStart, kFieldLength));

  move_to_column(kProgressColumn);
  print_text(values.first_field.view());

  if (equal(values.first_field, values.second_field)) {
    move_to_column(kProgressColumn);
    print_text(kReportPrefix);
    print_line(values.first_field.view());
  }
  return true;
}

// The step, for a line at hand, stands for scan_line only where each call
// scan_line makes for it would do nothing but what the step does:
//  1. framing: the line is framed the ordinary way (LineEnd::ordinary,
//     from frame_line): it ends at a CR whose next byte is at hand and is
//     no ^Z, and no ^Z comes before that CR. at_end then looks at its
//     first byte and says "not at end"; read_line frames it where it lies,
//     reads and moves nothing and records nothing.
//  2. room: room_for_lines says the line and both fields fit the string
//     space whole, so neither read_line nor the substrings cut anything.
//  3. output, where no display shows standard output: the most a record
//     writes fits the output window's room, so each print is copied
//     inline right after the one before, and the step writes the same
//     bytes at the same place; move_to_column on a kept cursor only sets
//     its column.
//     Where a display shows standard output: every byte of the
//     first field is one the display shows in one cell, the cursor one
//     column on. A progress value is then 4 cells at column 1 of the
//     cursor's row, and the next write (the next progress value, a report
//     or the erase) begins at column 1 of the same row and covers all 4:
//     a progress value that another write of the run follows is never
//     seen. So the step writes each report as scan_line would, with the
//     same calls, and then the last progress value of the run if a record
//     came after the last report: the screen, every row that scrolls off
//     it and the cursor are then what scan_line leaves, after each run.
//     Where every byte is kept as well (the page), the values left out
//     are kept in their place through Host::keep_covered.
// After the step the state is scan_line's after the same lines: the file
// position is past the last line taken, ErrorStatus is what the last
// line's own calls leave, CurrentHandle is standard output, the
// left-unread mark is cleared if it was the channel's, the cursor stands
// where the last record's writes left it, `current_line` holds the last
// line taken and the fields those of the last record taken, or are as they
// were.
#if !defined(QUORVEL_NO_OUTPUT_WINDOW) && !defined(QUORVEL_LINE_BY_LINE)

namespace {

static_assert(kFirstFieldStart + kFieldLength - 1 <= kRecordLength &&
                  kSecondFieldStart + kFieldLength - 1 <= kRecordLength,
              "a record's fields are whole, as substring takes them");
static_assert(kFieldLength == sizeof(std::uint32_t),
              "a field is compared and copied as one word");
constexpr std::size_t kFirstOffset = kFirstFieldStart - 1;
constexpr std::size_t kSecondOffset = kSecondFieldStart - 1;
constexpr std::size_t kReportLength = kReportPrefix.size() + kFieldLength + 2;
// The most a record writes: its progress value and its report.
constexpr std::size_t kMostWritten = kFieldLength + kReportLength;

std::uint32_t field_at(const std::uint8_t* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
String value_of(const std::uint8_t* bytes, std::uint16_t length) {
  return String({reinterpret_cast<const char*>(bytes), length});
}
std::string_view first_field_of(const std::uint8_t* record) {
  return {reinterpret_cast<const char*>(record + kFirstOffset), kFieldLength};
}

// Where the taking of lines stands.
struct LineRun {
  const std::uint8_t* at;  // the next line's first byte
  std::uint8_t* out;       // the next byte of the output window, or of the kept
                           // progress values a display covers
  std::uint32_t before;    // the last line's length
  const std::uint8_t* last_record = nullptr;  // the last record's first byte
  std::size_t lines = 0;                      // how many were taken
  bool report = false;  // the last line taken is a match, for a display
};

// How a record's output goes.
enum class Shown {
  kNo,          // into the output window, every byte of it
  kYes,         // by the display's calls, at a match and the run's end
  kYesAndKept,  // so, and the progress values it covers kept from `out` on
};

// Takes lines from run.at on, up to `end`, while each passes the three
// tests; a line of `length` bytes after one of run.before has room when
// length + run.before <= limit. A record's bytes go at run.out only while
// it is at most `out_last`, in the output window as in the values kept.
// Where a display shows the output, it stops after a match, whose report
// is the caller's. Apart from the rest of the step, so that all it carries
// from line to line stays in registers.
//
// A line's end is found among the CRs and ^Zs of a block of 64 bytes,
// looked at in blocks one after another from where the step began: where
// they lie does not depend on where the lines begin, so the search for a
// line's end does not wait for the line before, and a line costs a few bit
// operations. The first of them at or after the line's start is where
// find_line_end would find it, so frame_at_end frames the line as
// frame_line would, with all the bytes at hand from the line's start. A
// block is looked at only while all of it and the next are at hand, so the
// byte after the stop is at hand too, and frame_at_stop frames the line as
// frame_at_end would; the lines that end in the last bytes go through
// frame_line itself.
template <Shown kShown>
[[gnu::noinline]] LineRun take_lines(LineRun run, const std::uint8_t* const end,
                                     const std::uint8_t* const out_last,
                                     const std::uint32_t limit,
                                     const host::SingleCells* const cells) {
  // Takes the line at run.at, framed so; false where the step stops.
  const auto take = [&](const runtime::detail::LineEnd& framed) {
    if (!framed.ordinary()) return false;
    const std::uint32_t length = framed.content;
    if (length + run.before > limit) return false;
    bool go_on = true;
    if (length == kRecordLength) {
      const std::uint8_t* const a = run.at + kFirstOffset;
      const std::uint32_t first = field_at(a);
      if constexpr (kShown != Shown::kNo) {
        if (!cells->hold_all(first, a)) return false;
        if constexpr (kShown == Shown::kYesAndKept) {
          if (run.out > out_last) return false;
          std::memcpy(run.out, &first, kFieldLength);
          run.out += kFieldLength;
        }
        if (first == field_at(run.at + kSecondOffset)) [[unlikely]] {
          run.report = true;
          go_on = false;
        }
      } else {
        const bool match = first == field_at(run.at + kSecondOffset);
        if (run.out > out_last) return false;
        std::uint8_t* out = run.out;
        std::memcpy(out, &first, kFieldLength);
        out += kFieldLength;
        if (match) {
          copy_bytes(
              out, reinterpret_cast<const std::uint8_t*>(kReportPrefix.data()),
              kReportPrefix.size());
          out += kReportPrefix.size();
          std::memcpy(out, &first, kFieldLength);
          out += kFieldLength;
          out[0] = runtime::detail::kCR;
          out[1] = runtime::detail::kLF;
          out += 2;
        }
        run.out = out;
      }
      run.last_record = run.at;
    }
    run.before = length;
    run.at += framed.taken;
    ++run.lines;
    return go_on;
  };

  constexpr std::size_t kBlock = 64;
  const std::uint8_t* const base = run.at;
  const auto size = static_cast<std::size_t>(end - base);
  std::size_t block = 0;  // where the block looked at begins, from base
  // Its CRs and ^Zs at or after run.at, a bit each. A line taken consumes
  // its CR's bit and at most an LF after it, which has none: the first bit
  // left is the next line's end, or none is left in this block.
  std::uint64_t stops =
      size >= 2 * kBlock ? runtime::detail::search_stops_in_64(base) : 0;
  for (;;) {
    while (stops == 0) {
      if (size - block <= 2 * kBlock) {
        for (;;) {
          if (!take(runtime::detail::frame_line(
                  run.at, static_cast<std::uint32_t>(end - run.at), false)))
            return run;
        }
      }
      block += kBlock;
      stops = runtime::detail::search_stops_in_64(base + block);
    }
    // The CR or ^Z, and the byte after it, are at hand: a block is looked
    // at only while the one after it is too.
    const std::uint8_t* const stop =
        base + block + static_cast<unsigned>(__builtin_ctzll(stops));
    if (!take(runtime::detail::frame_at_stop(
            run.at, static_cast<std::uint32_t>(stop - run.at))))
      return run;
    stops &= stops - 1;
  }
}

// The values after the lines taken up to `at`, the last `before` bytes
// long, and the last record at `last_record`, if any.
void keep_values(ScanValues& values, const std::uint8_t* at,
                 std::uint32_t before, const std::uint8_t* last_record) {
  // The line goes first, so that the new values find the room the room
  // test found for them.
  values.current_line = String();
  if (last_record != nullptr) {
    assign(values.first_field,
           value_of(last_record + kFirstOffset, kFieldLength));
    assign(values.second_field,
           value_of(last_record + kSecondOffset, kFieldLength));
  }
  // The last line ends just before `at`, in a CR or a CR LF.
  const std::uint8_t* const last_end =
      at - (at[-1] == runtime::detail::kLF ? 2 : 1);
  assign(values.current_line,
         value_of(last_end - before, static_cast<std::uint16_t>(before)));
}

// Where no display shows the output: every record's bytes into the output
// window.
std::size_t take_into_window(ScanValues& values,
                             std::span<const std::uint8_t> at_hand,
                             std::uint32_t limit) {
  host::Host& host = platform();
  const std::span<std::uint8_t> room = host.room(host::kStandardOutput);
  if (room.size() < kMostWritten) return 0;
  const std::uint8_t* const begin = at_hand.data();
  const LineRun run = take_lines<Shown::kNo>(
      {begin, room.data(), values.current_line.length()},
      begin + at_hand.size(), room.data() + room.size() - kMostWritten, limit,
      nullptr);
  if (run.lines == 0) return 0;
  host.filled(static_cast<std::size_t>(run.out - room.data()));
  took_lines_at_hand(kChannel, static_cast<std::size_t>(run.at - begin),
                     run.lines);
  keep_values(values, run.at, run.before, run.last_record);
  if (run.last_record != nullptr) move_to_column(kProgressColumn);
  return run.lines;
}

// Where a display shows the output: its reports and the last progress
// value, through the display's own calls; where every byte is kept too,
// the progress values the display covers are kept, in their place.
std::size_t take_onto_display(ScanValues& values,
                              std::span<const std::uint8_t> at_hand,
                              std::uint32_t limit,
                              const host::SingleCells& cells) {
  host::Host& host = platform();
  const bool kept = host.keeps_covered();
  std::uint8_t covered[4096];
  std::size_t pending = 0;  // of them, not yet kept
  const std::uint8_t* const end = at_hand.data() + at_hand.size();
  LineRun run{at_hand.data(), nullptr, values.current_line.length()};
  const std::uint8_t* last_report = nullptr;
  std::size_t lines = 0;
  // A report's line end leaves the cursor at the progress column, where the
  // next write of the run begins without a move.
  const auto to_progress_column = [&] {
    if (last_report == nullptr) move_to_column(kProgressColumn);
  };
  for (;;) {
    const std::uint8_t* const from = run.at;
    const LineRun next{run.at, covered + pending, run.before, run.last_record};
    run = kept ? take_lines<Shown::kYesAndKept>(
                     next, end, covered + sizeof covered - kFieldLength, limit,
                     &cells)
               : take_lines<Shown::kYes>(next, end, nullptr, limit, &cells);
    if (run.lines == 0) break;
    lines += run.lines;
    // Passed before the report, which may end the process.
    took_lines_at_hand(kChannel, static_cast<std::size_t>(run.at - from),
                       run.lines);
    if (kept) pending = static_cast<std::size_t>(run.out - covered);
    if (run.report) {
      if (kept) host.keep_covered(covered, pending);
      pending = 0;
      to_progress_column();
      print_text(kReportPrefix);
      print_line(first_field_of(run.last_record));
      last_report = run.last_record;
    } else if (pending > kFieldLength) {
      // The last of them may be the run's last progress value, written.
      host.keep_covered(covered, pending - kFieldLength);
      std::memcpy(covered, covered + pending - kFieldLength, kFieldLength);
      pending = kFieldLength;
    }
  }
  if (lines == 0) return 0;
  keep_values(values, run.at, run.before, run.last_record);
  if (run.last_record != last_report) {
    // Its value is the last of those pending.
    if (kept) host.keep_covered(covered, pending - kFieldLength);
    to_progress_column();
    print_text(values.first_field.view());
  }
  // After a line that is no record, its read's clear status.
  if (values.current_line.length() != kRecordLength) clear_error();
  return lines;
}

}  // namespace

PieceLines take_piece_lines(const std::uint8_t* at, const std::uint8_t* end,
                            std::uint8_t* out, std::uint8_t* out_end) {
  if (static_cast<std::size_t>(out_end - out) < kMostWritten) return {at, out};
  const LineRun run = take_lines<Shown::kNo>(
      {at, out, 0}, end, out_end - kMostWritten, 0xFFFFFFFF, nullptr);
  return {run.at, run.out};
}

std::size_t scan_lines_at_hand(ScanValues& values) {
  const host::Host& host = platform();
  const host::SingleCells* const cells = host.single_cells();
  if (!host.keeps_cursor() && cells == nullptr) return 0;
  const std::span<const std::uint8_t> at_hand = lines_at_hand(kChannel);
  if (at_hand.empty()) return 0;
  const std::uint32_t limit =
      room_for_lines(values.current_line, values.first_field,
                     values.second_field, kFieldLength, kFieldLength);
  if (limit == 0) return 0;
  if (host.keeps_cursor()) return take_into_window(values, at_hand, limit);
  return take_onto_display(values, at_hand, limit, *cells);
}

#else

// A build that goes line by line: DOS's, which has no output window to
// write into and keeps its program small, and the tests' reference build.
std::size_t scan_lines_at_hand(ScanValues&) { return 0; }

#endif

}  // namespace quorvel::scanner
