// The scan's loop over lines, taken many lines at a time where that is
// provably the same: the lines the host has at hand in its input window,
// their progress values and reports written straight into its output
// window. Only where no display shows standard output, so that a cursor
// move only keeps a column; everywhere else, and for every line this step
// leaves, the scan goes line by line through at_end, read_line and the
// console output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_copy.h"
#include "host/host.h"
#include "runtime/console_output.h"
#include "runtime/line_reader.h"
#include "runtime/process_frame.h"
#include "runtime/string_value.h"
#include "runtime/text_file_input.h"

namespace quorvel::runtime {

// What the scan makes of a line: its records' length, where their two
// fields lie (1-based, as substring takes them), where the progress value
// goes, and what a report begins with.
struct RecordLayout {
  std::uint16_t length;
  std::uint16_t first_start;
  std::uint16_t second_start;
  std::uint16_t field_length;
  std::uint16_t progress_column;
  std::string_view report_prefix;
};

// The loop this step stands for, for every line of `channel`:
//
//   while at_end(channel) is false:
//     line <- read_line(channel)
//     if the length of line is record.length:
//       first <- substring(line, record.first_start, record.field_length)
//       second <- substring(line, record.second_start, record.field_length)
//       move_to_column(record.progress_column); print_text(first)
//       if first equals second:
//         move_to_column(record.progress_column)
//         print_text(record.report_prefix); print_line(first)
//
// scan_lines_at_hand takes the lines of `channel` the host has at hand,
// from the first on, as long as each one is
//  1. framed the ordinary way (LineEnd::ordinary, from frame_line): it
//     ends at a CR whose next byte is at hand and is no ^Z, and no ^Z
//     comes before that CR;
//  2. given room: the space free after the live values holds the line and
//     both fields, each with its head, with nothing cut;
//  3. given its output: all the bytes its record writes fit in the output
//     window's room.
// Why that is exact, call by call of the loop for such a line:
//  - at_end looks at the line's first byte, at hand and no ^Z: false, with
//    the error status cleared.
//  - read_line: the line reader frames the line where it lies, reads and
//    moves nothing and records nothing, and clears the left-unread mark;
//    as the line and its head fit the free space, it is whole, wherever
//    the values lie (the line reader and placing a value reclaim before
//    they give up, so their outcomes depend only on what is live).
//  - the substrings: after the new line, both fields and their heads still
//    fit, so neither is cut and 14 is never recorded.
//  - the output: each print fits what is left of the output window, so
//    each is copied inline right after the one before: the step writes
//    the same bytes at the same place. move_to_column on a kept cursor
//    only sets its column.
// So after the step the file position is past the last line taken, the
// output window holds the bytes of their records, ErrorStatus is 0,
// CurrentHandle is standard output, the left-unread mark is cleared if it
// was this handle's, the kept cursor stands at the progress column if a
// record was taken, `line` holds the last line taken and `first` and
// `second` the fields of the last record taken, or are as they were. The
// loop goes on from the first line not taken. Where a value lies in the
// space is no part of that state, for the reason given for read_line.
#if defined(QUORVEL_NO_OUTPUT_WINDOW)

// The host has no output window to write into: there is nothing to take.
inline void scan_lines_at_hand(std::uint16_t, const RecordLayout&, String&,
                               String&, String&) {}

#else

namespace detail {
// Where substring finds a field in a line of `line_length` bytes.
struct Field {
  std::uint16_t offset = 0;  // 0-based
  std::uint16_t length = 0;
};
constexpr Field field_of(std::uint16_t line_length, std::uint16_t start,
                         std::uint16_t count) {
  if (start == 0 || start > line_length) return {};
  const auto left = static_cast<std::uint16_t>(line_length - start + 1);
  return {static_cast<std::uint16_t>(start - 1), count < left ? count : left};
}
inline String value_of(const std::uint8_t* bytes, std::uint16_t length) {
  return String({reinterpret_cast<const char*>(bytes), length});
}

// Where the taking of lines stands.
struct LineRun {
  const std::uint8_t* at;                     // the next line's first byte
  std::uint8_t* out;                          // the output window's next byte
  std::uint32_t before;                       // the last line's length
  const std::uint8_t* last_record = nullptr;  // the last record's first byte
};

// Takes lines from run.at on, up to `end`, while each passes the three
// tests; a line of `length` bytes after one of run.before has room when
// length + run.before <= limit. Apart from the rest of the step, so that
// all it carries from line to line stays in registers.
//
// A line's end is found among the CRs and ^Zs of a block of 64 bytes,
// looked at in blocks one after another from where the step began: where
// they lie does not depend on where the lines begin, so the search for
// a line's end does not wait for the line before, and a line costs a few
// bit operations. The first of them at or after the line's start is where
// find_line_end would find it, so frame_at_end frames the line as
// frame_line would, with all the bytes at hand from the line's start. A
// block is looked at only while all of it is at hand; the lines that end in
// the last bytes go through frame_line itself.
[[gnu::noinline]] inline LineRun take_lines(
    LineRun run, const std::uint8_t* const end, std::uint8_t* const out_end,
    const std::uint32_t limit, const RecordLayout& record, const Field field_a,
    const Field field_b) {
  const auto* const prefix =
      reinterpret_cast<const std::uint8_t*>(record.report_prefix.data());
  const std::size_t prefix_length = record.report_prefix.size() < 0xFFFF
                                        ? record.report_prefix.size()
                                        : 0xFFFF;
  // Takes the line at run.at, framed so; false where the step stops.
  const auto take = [&](const LineEnd& framed) {
    if (!framed.ordinary()) return false;
    const std::uint32_t length = framed.content;
    if (length + run.before > limit) return false;
    if (length == record.length) {
      const std::uint8_t* const a = run.at + field_a.offset;
      const bool match = field_a.length == field_b.length &&
                         same_bytes(a, run.at + field_b.offset, field_a.length);
      const std::size_t written =
          field_a.length + (match ? prefix_length + field_a.length + 2 : 0);
      if (static_cast<std::size_t>(out_end - run.out) < written) return false;
      std::uint8_t* out = run.out;
      copy_bytes(out, a, field_a.length);
      out += field_a.length;
      if (match) {
        copy_bytes(out, prefix, prefix_length);
        out += prefix_length;
        copy_bytes(out, a, field_a.length);
        out += field_a.length;
        out[0] = kCR;
        out[1] = kLF;
        out += 2;
      }
      run.out = out;
      run.last_record = run.at;
    }
    run.before = length;
    run.at += framed.taken;
    return true;
  };

  constexpr std::size_t kBlock = 64;
  const std::uint8_t* const base = run.at;
  const auto size = static_cast<std::size_t>(end - base);
  std::size_t block = 0;  // where the block looked at begins, from base
  // Its CRs and ^Zs at or after run.at, a bit each. A line taken consumes
  // its CR's bit and at most an LF after it, which has none: the first bit
  // left is the next line's end, or none is left in this block.
  std::uint64_t stops = size >= kBlock ? search_stops_in_64(base) : 0;
  for (;;) {
    while (stops == 0) {
      if (size - block < 2 * kBlock) {
        for (;;) {
          if (!take(frame_line(run.at, static_cast<std::uint32_t>(end - run.at),
                               false)))
            return run;
        }
      }
      block += kBlock;
      stops = search_stops_in_64(base + block);
    }
    const std::size_t found =
        block + static_cast<unsigned>(__builtin_ctzll(stops));
    const auto start = static_cast<std::size_t>(run.at - base);
    if (!take(frame_at_end(run.at, static_cast<std::uint32_t>(size - start),
                           static_cast<std::uint32_t>(found - start))))
      return run;
    stops &= stops - 1;
  }
}
}  // namespace detail

inline void scan_lines_at_hand(std::uint16_t channel,
                               const RecordLayout& record, String& line,
                               String& first, String& second) {
  host::Host& host = platform();
  // First, as a display shows every line's output: the one test made for
  // each line there.
  if (!host.keeps_cursor()) return;
  if (!detail::names_a_channel(channel)) return;
  const host::Handle handle = ChannelTable[channel - 1];
  const std::span<const std::uint8_t> at_hand = host.look(handle);
  const std::span<std::uint8_t> room = host.room(host::kStandardOutput);
  if (handle == 0 || at_hand.empty() || room.empty()) return;

  StringSpace& space = string_space();
  const std::uint32_t free_now = space.free_when_reclaimed();
  if (free_now == 0) return;  // maybe no free entry for the line
  const detail::Field field_a =
      detail::field_of(record.length, record.first_start, record.field_length);
  const detail::Field field_b =
      detail::field_of(record.length, record.second_start, record.field_length);
  // The room test, counted so that it costs one sum a line and never
  // counts less than is live: the line before is held as its length and
  // head, empty or not, and the fields as the larger of what they hold
  // now and what a record's take. With those, a line of `length` bytes
  // after one of `before` leaves room for a record's fields when
  // length + before <= limit.
  const std::uint32_t record_fields =
      StringSpace::held(field_a.length) + StringSpace::held(field_b.length);
  const std::uint32_t fields_now =
      StringSpace::held(first.length()) + StringSpace::held(second.length());
  const std::uint32_t others = StringSpace::kSize - free_now -
                               StringSpace::held(line.length()) - fields_now;
  const std::uint32_t needed = others + std::max(fields_now, record_fields) +
                               2 * StringSpace::kOverhead + record_fields;
  if (needed >= StringSpace::kSize) return;

  const std::uint8_t* const begin = at_hand.data();
  const detail::LineRun run =
      detail::take_lines({begin, room.data(), line.length()},
                         begin + at_hand.size(), room.data() + room.size(),
                         StringSpace::kSize - needed, record, field_a, field_b);
  if (run.at == begin) return;

  host.pass(static_cast<std::size_t>(run.at - begin));
  host.filled(static_cast<std::size_t>(run.out - room.data()));
  if (detail::left_unread == handle) detail::left_unread = host::kInvalidHandle;
  CurrentHandle = host::kStandardOutput;
  // The line goes first, so that the new values find the room the checks
  // found for them.
  line = String();
  if (run.last_record != nullptr) {
    assign(first,
           detail::value_of(run.last_record + field_a.offset, field_a.length));
    assign(second,
           detail::value_of(run.last_record + field_b.offset, field_b.length));
    move_to_column(record.progress_column);
  }
  // The last line ends just before run.at, in a CR or a CR LF.
  const std::uint8_t* const last_end =
      run.at - (run.at[-1] == detail::kLF ? 2 : 1);
  assign(line, detail::value_of(last_end - run.before,
                                static_cast<std::uint16_t>(run.before)));
  clear_error();
}

#endif

}  // namespace quorvel::runtime
