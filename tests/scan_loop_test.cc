#include "scanner/scan_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "framing_cases.h"
#include "machine_test.h"
#include "runtime/line_reader.h"
#include "scan_modes.h"
#include "step_check.h"

namespace quorvel::scanner {
namespace {

using namespace quorvel::runtime;
using testing::check_step_against_lines;
using testing::LoopCheck;
using testing::MachineSetup;
using testing::Screen;

constexpr Screen kDisplays[] = {Screen::kNone, Screen::kShown};
const char* name_of(Screen display) {
  return display == Screen::kShown ? "shown" : "not shown";
}

std::string record(int first, int second) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d %04d\r\n", first % 10000,
                second % 10000);
  return text;
}

// Records, every third a match.
std::string records(int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i) {
    out += record(i, i % 3 == 0 ? i : i + 1);
  }
  return out;
}

std::vector<std::size_t> range(std::size_t from, std::size_t to) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i <= to; ++i) out.push_back(i);
  return out;
}

struct BoundaryCase {
  const char* name;
  std::string capture;
  std::vector<std::size_t> name_lengths;  // 0: the default capture.txt
  std::vector<std::size_t> pieces;
  std::vector<std::size_t> output_windows;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

class BoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

// Each capture's loop, with the step and line by line, beside a value as
// long as each name of its case (the capture's name, held for the whole
// scan), on every read-ahead piece and output window of its case, with a
// display and without one: the same state after every call, and the step
// took lines.
TEST_P(BoundaryTest, StepLeavesWhatScanLineLeaves) {
  const BoundaryCase& c = GetParam();
  for (const Screen display : kDisplays) {
    std::size_t taken = 0;
    for (const std::size_t name_length : c.name_lengths) {
      const std::size_t held = name_length == 0 ? 11 : name_length;
      for (const std::size_t piece : c.pieces) {
        for (const std::size_t window : c.output_windows) {
          const std::string what = std::string(name_of(display)) +
                                   ", name of " + std::to_string(held) +
                                   " bytes, piece " + std::to_string(piece) +
                                   ", output window " + std::to_string(window);
          taken += check_step_against_lines(c.capture, {piece, window, display},
                                            held, 0, what)
                       .taken;
          if (HasFailure()) return;
        }
      }
    }
    EXPECT_GT(taken, 0u) << name_of(display) << ": the step took no line";
  }
}

// Lines of every length from 1 to 40 bytes, each followed by a record: as
// the name grows by a byte, each length in turn is the longest that fits
// beside it, and then one byte more than fits.
std::string lines_of_every_length() {
  std::string out;
  for (int length = 1; length <= 40; ++length) {
    out += std::string(length, 'x') + "\r\n" + record(length, length);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundaryTest,
    ::testing::Values(
        // A CR as the last byte of a window and its LF as the first of the
        // next: records are 11 bytes, so windows of 11k + 10 bytes end so.
        BoundaryCase{"CrLastInAWindowLfFirstInTheNext",
                     records(1, 60),
                     std::vector<std::size_t>{0, 32735, 32740, 32743, 32745},
                     {10, 21, 32, 43, 65, 4096 + 10},
                     {64, 65536}},
        // A CR then a ^Z where one window ends and the next begins.
        BoundaryCase{"CrThenEndMarkAtAWindowEdge",
                     records(1, 3) + "0042 0042\r\x1a" + records(5, 3),
                     {0, 32740, 32744},
                     {10, 21, 32, 42, 43, 44, 45},
                     {64}},
        // A record writes 4 bytes and a match 36: windows of 59 to 140
        // bytes leave every count of bytes free for some record, exactly
        // its own and one less among them.
        BoundaryCase{"OutputWindowWithARecordsBytesFreeAndOneLess",
                     records(1, 30),
                     {0, 32740},
                     {11, 65536},
                     range(59, 140)},
        // The longest line that fits beside the name, and one byte more,
        // for the line reader and for the fields of the record after it.
        BoundaryCase{"LinesOfTheLongestLengthThatFitsAndOneMore",
                     lines_of_every_length(),
                     range(32700, 32767),
                     {11, 256, 65536},
                     {64, 65536}},
        // A ^Z inside a line, at its start and just before its CR, with
        // records before and after it: the data ends there, however far
        // the next CR lies.
        BoundaryCase{"EndMarkInsideALineAmongRecords",
                     records(1, 20) +
                         "00\x1a"
                         "2 0042\r\n" +
                         records(22, 20),
                     {0},
                     {11, 64, 100, 4096},
                     {64, 65536}},
        BoundaryCase{"EndMarkAtALinesStartAmongRecords",
                     records(1, 20) +
                         "\x1a"
                         "0021 0021\r\n" +
                         records(22, 20),
                     {0},
                     {11, 64, 100, 4096},
                     {64, 65536}},
        BoundaryCase{"EndMarkJustBeforeACrAmongRecords",
                     records(1, 20) + "0021 002\x1a\r\n" + records(22, 20),
                     {0},
                     {11, 64, 100, 4096},
                     {64, 65536}},
        // A long line that holds most of the space, then records.
        BoundaryCase{"LongLineThenARecord",
                     std::string(32000, 'y') + "\r\n" + records(1, 10) +
                         std::string(32700, 'z') + "\r\n" + records(11, 10),
                     {0, 700, 740, 750, 760, 770},
                     {256, 4096, 65536},
                     {64, 65536}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StateCase {
  const char* name;
  std::string capture;
  std::string before;  // lines scan_line takes before the step
  std::size_t held;    // bytes of a value held throughout, as a name is
  std::size_t before_lines = 1000;  // at most so many of them
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

std::size_t lines_in(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\r' ? 1 : 0;
  return lines;
}

class StateTest : public ::testing::TestWithParam<StateCase> {};

// After lines scan_line takes first, the step leaves everything as
// scan_line would, with a display and without one.
TEST_P(StateTest, StepLeavesWhatScanLineLeaves) {
  const StateCase& c = GetParam();
  for (const Screen display : kDisplays) {
    const LoopCheck check = check_step_against_lines(
        c.before + c.capture, {65536, 65536, display}, c.held,
        std::min(lines_in(c.before), c.before_lines), name_of(display));
    EXPECT_GT(check.taken, 0u) << name_of(display) << ": the step took no line";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateTest,
    ::testing::Values(
        StateCase{"RecordsThenOtherLines",
                  records(1, 20) + "abc\r\n\r\n" + "12345678\r\n", "", 0},
        StateCase{"LastLineAMatch", records(1, 5) + record(7, 7), "", 0},
        StateCase{"LastLineARecordNoMatch", records(1, 5) + record(7, 8), "",
                  0},
        StateCase{"StopsBeforeAnEndMark",
                  records(1, 5) + "ab\x1a"
                                  "cd\r\n",
                  "", 0},
        StateCase{"StopsAtACrLastInTheFile", records(1, 5) + "0009 0009\r", "",
                  0},
        // A CR and then a ^Z: the loop records the end of the data.
        StateCase{"StopsAtACrThenAnEndMark",
                  records(1, 5) + "0042 0042\r\x1a"
                                  "0043 0043\r\n",
                  "", 0},
        // A line longer than the room beside the held value: the loop
        // drops it (and records 14).
        StateCase{
            "StopsAtALineLongerThanTheRoom",
            records(1, 5) + std::string(32100, 'w') + "\r\n" + records(6, 5),
            "", 700},
        StateCase{"NoRecordAmongThem", "abc\r\ndef\r\n\r\nxyz\r\n", "", 0},
        StateCase{"AfterLinesOfTheLoop", records(30, 10), records(1, 5), 0},
        StateCase{"NearlyFullSpace", records(1, 10) + "0123456789\r\n",
                  records(1, 2), 32705},
        // The line after the long one finds no room while the long one
        // is held, and is left unread; the step then reads it.
        StateCase{
            "AfterALineLeftUnread", records(50, 3),
            std::string(32740, 'u') + "\r\n" + std::string(40, 'q') + "\r\n", 0,
            2}),
    [](const auto& info) { return std::string(info.param.name); });

// The step finds line ends among the CRs and ^Zs of 64 bytes at a time:
// from any byte of them, the first at or after it must be where
// find_line_end stops, for blocks of CRs, LFs, ^Zs and other bytes.
TEST(SearchStopsTest, FirstStopAtOrAfterAByteIsWhereFindLineEndStops) {
  constexpr std::uint8_t kBytes[] = {'\r', '\n', 0x1a, '0', ' ', 0x8d, 0x9a};
  std::uint32_t seed = 20261224;
  std::uint8_t block[64];
  for (int round = 0; round < 2000; ++round) {
    // Some blocks mostly ordinary bytes, some dense with line ends.
    const std::uint32_t sparse = round % 4;
    for (std::uint8_t& byte : block) {
      seed = seed * 1664525u + 1013904223u;
      const std::uint32_t pick = seed >> 24;
      byte = pick % (sparse + 1) == 0 ? kBytes[pick % std::size(kBytes)]
                                      : static_cast<std::uint8_t>(pick | 0x40);
    }
    const std::uint64_t stops = runtime::detail::search_stops_in_64(block);
    for (std::uint32_t from = 0; from < 64; ++from) {
      const std::uint64_t after = stops >> from;
      const std::uint32_t first =
          after == 0 ? 64 - from
                     : static_cast<std::uint32_t>(__builtin_ctzll(after));
      ASSERT_EQ(first, runtime::detail::find_line_end(block + from, 64 - from))
          << "round " << round << ", from byte " << from;
    }
  }
}

// Fields holding each byte 00h-FFh, at each of the four places in turn,
// matching and not: where a display shows the output, a byte it does not
// show in one cell (CR, LF) ends a run and goes line by line.
std::string fields_of_every_byte() {
  std::string out;
  for (int b = 0; b < 256; ++b) {
    std::string field = "0123";
    field[b % 4] = static_cast<char>(b);
    const std::string second = b % 2 == 0 ? field : "9999";
    out += field + " " + second + "\r\n" + record(b, b + 1);
  }
  return out;
}

TEST(FieldBytesTest, StepLeavesWhatScanLineLeavesForEveryByte) {
  for (const Screen display : kDisplays) {
    for (const std::size_t piece : {11, 256, 65536}) {
      const LoopCheck check = check_step_against_lines(
          fields_of_every_byte(), {piece, 65536, display}, 11, 0,
          std::string(name_of(display)) + ", piece " + std::to_string(piece));
      EXPECT_GT(check.taken, 0u) << name_of(display);
    }
  }
}

// Random captures: records of digits, blanks, LFs, high bytes and the odd
// CR or ^Z, matches among them, lines of other lengths, CR and CR LF ends.
std::string random_capture(std::uint32_t seed) {
  static constexpr char kBytes[] = "0123456789 \n\x8d\xff\x07\x08\x09";
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::string out;
  const std::uint32_t lines = 200 + next() % 400;
  for (std::uint32_t i = 0; i < lines; ++i) {
    const std::uint32_t kind = next() % 16;
    std::string line;
    const std::uint32_t length = kind < 12 ? 9 : next() % 14;
    for (std::uint32_t k = 0; k < length; ++k) {
      line += kind < 8 ? static_cast<char>('0' + next() % 10)
                       : kBytes[next() % (sizeof kBytes - 1)];
    }
    if (length == 9 && next() % 4 == 0) line.replace(5, 4, line, 0, 4);
    if (next() % 97 == 0) line += '\x1a';
    out += line + (next() % 8 == 0 ? "\r" : "\r\n");
  }
  return out;
}

TEST(RandomCaptureTest, StepLeavesWhatScanLineLeaves) {
  for (const Screen display : kDisplays) {
    std::size_t taken = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      const std::string capture = random_capture(seed);
      for (const std::size_t piece : {10, 64, 4096}) {
        for (const std::size_t window : {40, 4096}) {
          taken +=
              check_step_against_lines(capture, {piece, window, display}, 11, 0,
                                       "seed " + std::to_string(seed) + ", " +
                                           name_of(display) + ", piece " +
                                           std::to_string(piece) + ", window " +
                                           std::to_string(window))
                  .taken;
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
    EXPECT_GT(taken, 0u) << name_of(display);
  }
}

// The framing table's captures, on every piece: the same state after every
// call, and over the table, the step took lines.
TEST(FramingTableTest, StepLeavesWhatScanLineLeaves) {
  for (const Screen display : kDisplays) {
    std::size_t taken = 0;
    for (const testing::FramingCase& c : testing::framing_cases()) {
      for (const std::size_t piece : {1, 10, 11, 256, 65536}) {
        taken += check_step_against_lines(
                     c.contents, {piece, piece, display}, 11, 0,
                     std::string(c.name) + ", " + name_of(display) +
                         ", piece " + std::to_string(piece))
                     .taken;
      }
    }
    EXPECT_GT(taken, 0u) << name_of(display);
  }
}

class StepTest : public testing::MachineTest {
 protected:
  explicit StepTest(const testing::MachineSetup& setup)
      : MachineTest(testing::machine_setup(setup)) {}
  void open_capture(std::string contents) {
    machine.add_file("capture.txt", std::move(contents));
    open_for_input(String("capture.txt"), 1, kDefaultRecordLength, kModeInput);
  }
  long position() { return machine.position(ChannelTable[0]); }
  std::string written() {
    static_cast<host::SystemHost&>(machine).output().flush();
    return machine.output();
  }
  ScanValues values;
};

class StepShownTest : public StepTest {
 protected:
  StepShownTest() : StepTest({65536, 65536, Screen::kShown}) {}
};
class StepWithoutDisplayTest : public StepTest {
 protected:
  StepWithoutDisplayTest() : StepTest({65536, 65536, Screen::kNone}) {}
};
class StepWithoutWindowTest : public StepTest {
 protected:
  StepWithoutWindowTest() : StepTest({65536, 0, Screen::kNone}) {}
};

// Where a display shows standard output, the step writes the reports and
// the last progress value only: the others would be covered at once.
TEST_F(StepShownTest, WritesTheReportsAndTheLastProgressValue) {
  open_capture(records(1, 10) + "0042 0042");
  ASSERT_EQ(at_end(1), kFalse);  // the first read ahead
  EXPECT_EQ(scan_lines_at_hand(values), 10u);
  EXPECT_EQ(position(), 110);  // the last line has no CR
  EXPECT_EQ(written(),
            "Quorvel located in sector 0003\r\n"
            "Quorvel located in sector 0006\r\n"
            "Quorvel located in sector 0009\r\n"
            "0010");
  EXPECT_EQ(values.current_line.view(), "0010 0011");
  EXPECT_EQ(machine.lines_taken(), 10u);
}

// A field with a byte the display does not show in one cell ends the run.
TEST_F(StepShownTest, StopsAtAFieldByteOfNoOneCell) {
  open_capture(records(1, 4) + "1\n34 1\n34\r\n" + records(5, 4));
  ASSERT_EQ(at_end(1), kFalse);
  EXPECT_EQ(scan_lines_at_hand(values), 4u);
  EXPECT_EQ(position(), 44);
  EXPECT_EQ(written(), "Quorvel located in sector 0003\r\n0004");
}

TEST_F(StepWithoutDisplayTest, TakesEveryOrdinaryLineAtHand) {
  open_capture(records(1, 10) + "0042 0042");
  ASSERT_EQ(at_end(1), kFalse);
  EXPECT_EQ(scan_lines_at_hand(values), 10u);
  EXPECT_EQ(position(), 110);  // the last line has no CR
  EXPECT_EQ(values.current_line.view(), "0010 0011");
  EXPECT_EQ(values.first_field.view(), "0010");
  EXPECT_EQ(values.second_field.view(), "0011");
}

TEST_F(StepWithoutWindowTest, TakesNothingWithoutAnOutputWindow) {
  open_capture(records(1, 10));
  ASSERT_EQ(at_end(1), kFalse);
  EXPECT_EQ(scan_lines_at_hand(values), 0u);
  EXPECT_EQ(position(), 0);
}

TEST_F(StepWithoutDisplayTest, TakesNothingOfAClosedChannel) {
  EXPECT_EQ(scan_lines_at_hand(values), 0u);
  EXPECT_EQ(machine.lines_taken(), 0u);
}

}  // namespace
}  // namespace quorvel::scanner
