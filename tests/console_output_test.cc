/*
 * Checks how console text reaches the machine and what each write leaves in ErrorStatus, run
 * against an in-memory machine. The tests set CurrentHandle, ErrorStatus, the cursor or a fault
 * callback first, then print or move, then read back the output bytes, call counts and screen.
 * Output and cursor are checked apart, since a cursor move changes where text lands on screen but
 * adds nothing to the output.
 */
#include "runtime/console_output.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "machine_test.h"

namespace quorvel::runtime {
namespace {

using host::MemoryMachine;
using testing::MachineTest;
// This file's tests, run apart from the other files' by this name.
class ConsoleOutputTest : public MachineTest {};
using Op = MemoryMachine::Op;

TEST_F(ConsoleOutputTest, PrintLineEndsWithCrLfAndEmptyTextWritesNothing) {
  print_text("");
  print_line("");
  print_line("banner");
  EXPECT_EQ(machine.output(), "\r\nbanner\r\n");
  // One write for print_text, then two for each print_line, its text and its line end: 1 + 2 + 2.
  EXPECT_EQ(machine.calls(Op::Write), 5);  // the empty text is a write too
  EXPECT_EQ(ErrorStatus, 0);
}

// `before` and `after` are ErrorStatus around a single print_text; an empty `fault` leaves the
// answer to the machine itself.
struct WriteCase {
  const char* what;
  host::Handle handle;
  std::uint16_t before;
  std::optional<MemoryMachine::Fault> fault;
  std::uint16_t after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in WriteCase's namespace.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class WriteFailureTest : public MachineTest,
                         public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteFailureTest, RecordsByTheErrorRules) {
  const WriteCase& c = GetParam();
  machine.faults = [&](const MemoryMachine::Call& call) {
    return call.op == Op::Write ? c.fault : std::nullopt;
  };
  CurrentHandle = c.handle;
  ErrorStatus = c.before;
  print_text("0042");
  EXPECT_EQ(ErrorStatus, c.after) << c.what;
}

// A fault holds an error code, then the count written: {0, 3} reports no error but only 3 of the 4
// bytes of "0042", which gives 61 even over an earlier 2. With handle 9 the old 2 is cleared
// first, so the machine's own 6 can be recorded.
INSTANTIATE_TEST_SUITE_P(
    Rules, WriteFailureTest,
    ::testing::Values(
        WriteCase{"success to stdout keeps", 1, 2, std::nullopt, 2},
        WriteCase{"failure keeps the first", 1, 2, MemoryMachine::Fault{5, 0},
                  2},
        WriteCase{"failure recorded", 1, 0, MemoryMachine::Fault{5, 0}, 5},
        WriteCase{"short write replaces", 1, 2, MemoryMachine::Fault{0, 3}, 61},
        WriteCase{"other handle clears", 2, 2, std::nullopt, 0},
        WriteCase{"other handle clears first", 9, 2, std::nullopt, 6}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, and must differ after this
      // replacement too.
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST_F(ConsoleOutputTest, PrintLineAfterShortWriteStillEndsTheLine) {
  // The next write is cut to 2 bytes.
  const auto next_write_cut = [this] {
    // The write's number is fixed when the fault is set, so the line end that follows goes through
    // whole, and a second cut needs setting again.
    machine.faults = [first = machine.calls(Op::Write) +
                              1](const MemoryMachine::Call& call)
        -> std::optional<MemoryMachine::Fault> {
      if (call.op == Op::Write && call.nth == first)
        return MemoryMachine::Fault{0, 2};
      return std::nullopt;
    };
  };
  next_write_cut();
  CurrentHandle = 2;
  print_line("abcd");
  // print_line leaves standard output current, whichever handle it began with.
  EXPECT_EQ(CurrentHandle, 1);
  CurrentHandle = 1;
  ErrorStatus = 0;
  next_write_cut();
  print_line("abcd");
  EXPECT_EQ(machine.output(), "ab\r\n");
  // The line end's success on standard output keeps the 61.
  EXPECT_EQ(ErrorStatus, 61);
}

TEST_F(ConsoleOutputTest, MoveToColumnRewritesTheRowFromItsLeftEdge) {
  machine.screen().cursor = {7, 0};
  move_to_column(1);
  print_text("0001");
  EXPECT_EQ(machine.screen().cursor.column, 4);
  move_to_column(1);
  EXPECT_EQ(machine.screen().cursor.row, 7);
  EXPECT_EQ(machine.screen().cursor.column, 0);
  print_text("02");  // a shorter text leaves the tail of the last one
  EXPECT_EQ(machine.screen().row(7).substr(0, 5), "0201 ");
  EXPECT_EQ(machine.output(), "000102");  // cursor moves add no byte
}

TEST_F(ConsoleOutputTest, MoveToColumnActsOnTheBottomRowAfterAScroll) {
  for (int i = 0; i < 30; ++i) print_line("line " + std::to_string(i));
  EXPECT_EQ(machine.screen().cursor.row, 24);
  EXPECT_EQ(machine.screen().row(23).substr(0, 7), "line 29");
  print_text("abcd");
  move_to_column(1);
  EXPECT_EQ(machine.screen().cursor.row, 24);
  EXPECT_EQ(machine.screen().cursor.column, 0);
}

TEST_F(ConsoleOutputTest, MoveToColumnTakesTheLowByteLessOne) {
  machine.screen().cursor = {3, 9};
  move_to_column(0x105);
  EXPECT_EQ(machine.screen().cursor.column, 4);
  // 0x105 has low byte 5, giving column 4; 0 less one wraps to 255.
  move_to_column(0);
  EXPECT_EQ(machine.screen().cursor.column, 255);
  EXPECT_EQ(machine.screen().cursor.row, 3);
}

}  // namespace
}  // namespace quorvel::runtime
