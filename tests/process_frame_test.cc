#include "runtime/process_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "machine_test.h"
#include "runtime/console_output.h"
#include "runtime/text_file_input.h"
#include "scanner/scan_driver.h"

namespace quorvel::runtime {
namespace {

using testing::MachineTest;
// This file's tests, run apart from the other files' by this name.
class ProcessFrameTest : public MachineTest {};

// A blank, then `n` copies of `c`.
std::string blank_then(std::size_t n, char c) {
  std::string s(n + 1, c);
  s[0] = ' ';
  return s;
}

struct TailCase {
  std::string typed;
  std::string expected;
};

// GoogleTest finds this by argument type; showing 20 characters keeps the 3,000-byte case from
// flooding a failure message.
void PrintTo(const TailCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.typed.substr(0, 20))
      << (c.typed.size() > 20 ? "..." : "");
}

class CommandTailTest : public MachineTest,
                        public ::testing::WithParamInterface<TailCase> {};

TEST_P(CommandTailTest, DropsOnlyLeadingBlanksAndTabs) {
  start(GetParam().typed);
  const String tail = command_tail();
  EXPECT_EQ(tail.view(), GetParam().expected);
  EXPECT_EQ(ErrorStatus, 0);
}

// Inner and trailing blanks and letter case stay, and a form feed counts as text. Tests are named
// by index because the typed texts hold characters a test name can't.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailTest,
    ::testing::Values(TailCase{"", ""}, TailCase{" \t\t ", ""},
                      TailCase{"\tname.txt", "name.txt"},
                      TailCase{" \t \tname.txt", "name.txt"},
                      TailCase{" name.txt  ", "name.txt  "},
                      TailCase{" a b", "a b"},
                      TailCase{" MiXeD.TxT", "MiXeD.TxT"},
                      TailCase{"\x0cname", "\x0cname"},
                      TailCase{blank_then(126, 'x'), std::string(126, 'x')},
                      // Not cut at the old platform's 127 bytes.
                      TailCase{blank_then(3000, 'y'), std::string(3000, 'y')}),
    [](const auto& info) { return "tail" + std::to_string(info.index); });

TEST_F(ProcessFrameTest, FirstErrorStaysUntilCleared) {
  raise_error(2);
  raise_error(6);
  EXPECT_EQ(ErrorStatus, 2);
  clear_error();
  EXPECT_EQ(ErrorStatus, 0);
  raise_error(6);
  EXPECT_EQ(ErrorStatus, 6);
}

// Two runs in one process, as the tests make them: the first scan meets the
// end of its capture and is ended from outside before it closes it; the
// second finds channel 1 closed, as every run starts, and not at its end.
TEST(ProcessStateTest, TwoScansInOneProcessShareNothing) {
  {
    host::MemoryMachine first;
    first.add_file("capture.txt", "");
    first.faults = [&first](const host::MemoryMachine::Call& call)
        -> std::optional<host::MemoryMachine::Fault> {
      // The write after the read that met the end: the erase.
      if (call.op == host::MemoryMachine::Op::Write &&
          first.calls(host::MemoryMachine::Op::Read) > 0)
        throw host::ProcessEnded{1};
      return std::nullopt;
    };
    start_process(first, "");
    EXPECT_THROW(scanner::run_scan(), host::ProcessEnded);
    EXPECT_NE(ChannelTable[0], 0);  // the scan never closed it
  }
  host::MemoryMachine second;
  second.add_file("capture.txt", "0001 0001\r\n");
  start_process(second, "missing.txt");
  EXPECT_EQ(ChannelTable[0], 0);
  EXPECT_EQ(CurrentHandle, host::kStandardOutput);
  const String line = read_line(1);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(ErrorStatus, kErrorBadChannel);  // not 62, the end of data
  try {
    scanner::run_scan();
  } catch (const host::ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  EXPECT_EQ(second.output(),
            "\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n"
            "\r\n    ");
}

TEST_F(ProcessFrameTest, TerminateEndsWithExitCodeZero) {
  // The pending error must not show up in the exit code.
  raise_error(2);
  try {
    terminate();
    FAIL() << "terminate returned";
  } catch (const host::ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
}

}  // namespace
}  // namespace quorvel::runtime
