#include "runtime/lines_at_hand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "machine_test.h"
#include "scan_modes.h"

namespace quorvel::runtime {
namespace {

using testing::Display;
using testing::MachineSetup;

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

// A capture's name of `length` bytes: a name that long holds most of the
// string space for the whole scan, so that the room for lines and fields
// runs out near the end of the space.
std::string name_of_length(std::size_t length) {
  return "c" + std::string(length - 1, 'n');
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

// Each capture is scanned under every name length, read-ahead piece and
// output window of its case, with a display and without one; the two
// must give the same bytes.
TEST_P(BoundaryTest, ScanIsTheSameWithAndWithoutDisplay) {
  const BoundaryCase& c = GetParam();
  int compared = 0;
  for (const std::size_t name_length : c.name_lengths) {
    const std::string name =
        name_length == 0 ? "capture.txt" : name_of_length(name_length);
    const std::map<std::string, std::string> files{{name, c.capture}};
    const std::string tail = name_length == 0 ? "" : name;
    for (const std::size_t piece : c.pieces) {
      for (const std::size_t window : c.output_windows) {
        const std::string shown =
            testing::scan_output(files, tail, {piece, window, Display::kShown});
        const std::string none =
            testing::scan_output(files, tail, {piece, window, Display::kNone});
        ASSERT_EQ(none, shown) << "name of " << name_length << " bytes, piece "
                               << piece << ", output window " << window;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0);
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
        // The banner block takes 59 bytes, a record 4 and a match 36: windows
        // of 59 to 140 bytes leave every count of bytes free for some
        // record, exactly its own and one less among them.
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

// What the run-time holds after a scan's lines: everything the scan or a
// later operation could tell apart.
struct State {
  std::string line, first, second;
  std::uint16_t error = 0;
  host::Handle current = 0;
  bool left_unread = false;
  std::uint8_t column = 0;
  long position = 0;
  std::uint32_t free = 0;  // the string space's room once reclaimed
  std::string output;
  bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os) {
  *os << "line " << ::testing::PrintToString(s.line) << ", fields "
      << ::testing::PrintToString(s.first) << " "
      << ::testing::PrintToString(s.second) << ", error " << s.error
      << ", handle " << s.current << ", left unread " << s.left_unread
      << ", column " << int{s.column} << ", at " << s.position << ", free "
      << s.free << ", output " << ::testing::PrintToString(s.output);
}

constexpr RecordLayout kLayout{9, 1, 6, 4, 1, "Quorvel located in sector "};

// The scan's loop, line by line, for at most `lines` lines and until the
// file position reaches `stop`.
void loop_until(host::MemoryMachine& machine, long stop, int lines,
                String& line, String& first, String& second) {
  for (int i = 0; i < lines && machine.position(ChannelTable[0]) < stop &&
                  at_end(1) == kFalse;
       ++i) {
    assign(line, read_line(1));
    if (line.length() != 9) continue;
    assign(first, substring(line, 1, 4));
    assign(second, substring(line, 6, 4));
    move_to_column(1);
    print_text(first.view());
    if (equal(first, second)) {
      move_to_column(1);
      print_text("Quorvel located in sector ");
      print_line(first.view());
    }
  }
}

struct StateCase {
  const char* name;
  std::string capture;
  std::string before;       // lines the loop takes before the step
  std::size_t held;         // bytes of a value held throughout, as a name is
  int before_lines = 1000;  // at most so many of them
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class StateTest : public ::testing::TestWithParam<StateCase> {
 protected:
  // Opens the case's capture on channel 1 of a machine without display,
  // takes the lines before with the loop, and then the rest either with
  // the step (stopping where it stops) or with the loop up to `stop`.
  State run(bool step, long& stop) {
    const StateCase& c = GetParam();
    host::MemoryMachine machine(
        testing::machine_setup({65536, 65536, Display::kNone}));
    machine.add_file("capture.txt", c.before + c.capture);
    start_process(machine, "");
    State state;
    {
      const String held(std::string(c.held, 'h'));
      String line, first, second;
      open_for_input(String("capture.txt"), 1, kDefaultRecordLength,
                     kModeInput);
      loop_until(machine, static_cast<long>(c.before.size()), c.before_lines,
                 line, first, second);
      at_end(1);  // the first read ahead, where the lines were not at hand
      if (step) {
        const long at_step = machine.position(ChannelTable[0]);
        scan_lines_at_hand(1, kLayout, line, first, second);
        stop = machine.position(ChannelTable[0]);
        took_lines_ = stop > at_step;
      } else {
        loop_until(machine, stop, 1 << 30, line, first, second);
      }
      state = {std::string(line.view()),
               std::string(first.view()),
               std::string(second.view()),
               ErrorStatus,
               CurrentHandle,
               detail::left_unread == ChannelTable[0],
               machine.cursor(0).column,
               machine.position(ChannelTable[0]),
               string_space().free_when_reclaimed(),
               {}};
    }
    close_all();
    try {
      terminate();
    } catch (const host::ProcessEnded&) {
    }
    state.output = machine.output();
    return state;
  }
  bool took_lines_ = false;
};

// The step leaves everything as the loop would have, line for line.
TEST_P(StateTest, StepLeavesWhatTheLoopLeaves) {
  long stop = 0;
  const State stepped = run(true, stop);
  EXPECT_TRUE(took_lines_) << "the step took no line";
  const State looped = run(false, stop);
  EXPECT_EQ(stepped, looped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateTest,
    ::testing::Values(
        StateCase{"RecordsThenOtherLines",
                  records(1, 20) + "abc\r\n\r\n" + "12345678\r\n", "", 0},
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
    const std::uint64_t stops = detail::search_stops_in_64(block);
    for (std::uint32_t from = 0; from < 64; ++from) {
      const std::uint64_t after = stops >> from;
      const std::uint32_t first =
          after == 0 ? 64 - from
                     : static_cast<std::uint32_t>(__builtin_ctzll(after));
      ASSERT_EQ(first, detail::find_line_end(block + from, 64 - from))
          << "round " << round << ", from byte " << from;
    }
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
  String line, first, second;
};

class StepShownTest : public StepTest {
 protected:
  StepShownTest() : StepTest({65536, 65536, Display::kShown}) {}
};
class StepWithoutDisplayTest : public StepTest {
 protected:
  StepWithoutDisplayTest() : StepTest({65536, 65536, Display::kNone}) {}
};
class StepWithoutWindowTest : public StepTest {
 protected:
  StepWithoutWindowTest() : StepTest({65536, 0, Display::kNone}) {}
};

// Where a display shows standard output the step takes nothing: its
// cursor moves are the display's own.
TEST_F(StepShownTest, TakesNothingWhereADisplayShowsTheOutput) {
  open_capture(records(1, 10));
  ASSERT_EQ(at_end(1), kFalse);  // the first read ahead
  scan_lines_at_hand(1, kLayout, line, first, second);
  EXPECT_EQ(position(), 0);
}

TEST_F(StepWithoutDisplayTest, TakesEveryOrdinaryLineAtHand) {
  open_capture(records(1, 10) + "0042 0042");
  ASSERT_EQ(at_end(1), kFalse);
  scan_lines_at_hand(1, kLayout, line, first, second);
  EXPECT_EQ(position(), 110);  // the last line has no CR
  EXPECT_EQ(line.view(), "0010 0011");
  EXPECT_EQ(first.view(), "0010");
  EXPECT_EQ(second.view(), "0011");
}

TEST_F(StepWithoutWindowTest, TakesNothingWithoutAnOutputWindow) {
  open_capture(records(1, 10));
  ASSERT_EQ(at_end(1), kFalse);
  scan_lines_at_hand(1, kLayout, line, first, second);
  EXPECT_EQ(position(), 0);
}

TEST_F(StepWithoutDisplayTest, TakesNothingOfAClosedChannel) {
  open_capture(records(1, 10));
  ASSERT_EQ(at_end(1), kFalse);
  scan_lines_at_hand(2, kLayout, line, first, second);
  scan_lines_at_hand(0, kLayout, line, first, second);
  EXPECT_EQ(position(), 0);
}

}  // namespace
}  // namespace quorvel::runtime
