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
  raise_error(2);
  try {
    terminate();
    FAIL() << "terminate returned";
  } catch (const host::ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
}

TEST_F(ProcessFrameTest, EachValueTakesItsLengthPlusTwo) {
  const String big(std::string(32766, 'a'));  // exactly the whole space
  EXPECT_EQ(big.length(), 32766);
  EXPECT_EQ(ErrorStatus, 0);
  const String more("b");
  EXPECT_TRUE(more.empty());
  EXPECT_TRUE(more.did_not_fit());
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
}

TEST_F(ProcessFrameTest, FullSpaceCutsTheValueAndReplacesTheErrorNumber) {
  const String big(std::string(32768 - 2 - 100, 'a'));  // leaves 100 bytes
  raise_error(2);
  const String cut(std::string(200, 'c'));
  EXPECT_EQ(cut.length(), 98);
  EXPECT_EQ(cut.view(), std::string(98, 'c'));
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
}

TEST_F(ProcessFrameTest, RoomOfDroppedValuesIsTakenBack) {
  String keep("kept");
  for (int i = 0; i < 1000; ++i) {
    String a(std::string(1000, static_cast<char>('a' + i % 26)));
    assign(keep, substring(a, 1, 4));
  }
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(keep.view(), std::string(4, static_cast<char>('a' + 999 % 26)));
}

TEST_F(ProcessFrameTest, SubstringTakesItsBytesFromWhereCompactionMovedThem) {
  // The new value fits only after compaction, which slides the source
  // down and lays the filler over where the source was.
  String gap(std::string(10000, 'g'));
  const String source("0123456789");
  const String filler(std::string(32768 - 10002 - 12 - 2 - 3, 'f'));
  gap = String();
  const String part = substring(source, 3, 4);
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(part.view(), "2345");
  EXPECT_EQ(source.view(), "0123456789");
}

TEST_F(ProcessFrameTest, ValuesSurviveCompaction) {
  String a("first"), gap(std::string(20000, 'g')), b("second");
  String moved_into(String("third"));
  String moved_out_of("fourth");
  String later(std::move(moved_out_of));
  gap = String();                             // leaves a hole below b
  const String big(std::string(20000, 'h'));  // fits only once b moves down
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(a.view(), "first");
  EXPECT_EQ(b.view(), "second");
  EXPECT_EQ(moved_into.view(), "third");
  EXPECT_EQ(later.view(), "fourth");
  EXPECT_EQ(moved_out_of.length(), 0);
  EXPECT_EQ(big.view(), std::string(20000, 'h'));
}

TEST_F(ProcessFrameTest, ManyShortLivedValuesFitAgainAndAgain) {
  // Far more values than the space could hold at once, each dropped soon,
  // in the pattern of the scan: the space is compacted many times over.
  String held("h");
  String last;
  for (int i = 0; i < 100000; ++i) {
    const String one(std::string(1, static_cast<char>('a' + i % 26)));
    assign(last, substring(one, 1, 1));
    assign(held, String(std::string(i % 7 + 1, 'x')));
  }
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(last.view(), std::string(1, static_cast<char>('a' + 99999 % 26)));
  EXPECT_EQ(held.view(), std::string(99999 % 7 + 1, 'x'));
}

TEST_F(ProcessFrameTest, AssignmentKeepsItsTargetWhenNothingFits) {
  String target("old");
  const String filler(std::string(32768 - 2 - 5 - 1, 'f'));  // 1 byte left
  assign(target, String("new value"));
  EXPECT_EQ(target.view(), "old");
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
}

struct SubstringCase {
  std::uint16_t start, count;
  std::string expected;
};

void PrintTo(const SubstringCase& c, std::ostream* os) {
  *os << "(" << c.start << ", " << c.count << ")";
}

class SubstringTest : public MachineTest,
                      public ::testing::WithParamInterface<SubstringCase> {};

TEST_P(SubstringTest, TakesAtMostWhatRemains) {
  const String s("123456789");
  EXPECT_EQ(substring(s, GetParam().start, GetParam().count).view(),
            GetParam().expected);
  EXPECT_EQ(s.view(), "123456789");
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SubstringTest,
    ::testing::Values(SubstringCase{1, 4, "1234"}, SubstringCase{6, 4, "6789"},
                      SubstringCase{8, 4, "89"}, SubstringCase{9, 1, "9"},
                      SubstringCase{0, 4, ""}, SubstringCase{10, 1, ""},
                      SubstringCase{3, 0, ""}),
    [](const auto& info) {
      return "at" + std::to_string(info.param.start) + "count" +
             std::to_string(info.param.count);
    });

TEST_F(ProcessFrameTest, EqualityComparesEveryByteAsItIs) {
  EXPECT_TRUE(equal(String("0042"), String("0042")));
  EXPECT_FALSE(equal(String("abcd"), String("ABCD")));
  EXPECT_FALSE(equal(String("abc"), String("abc ")));
  EXPECT_TRUE(equal(String(""), String("")));
  EXPECT_FALSE(
      equal(String(std::string("a\0b", 3)), String(std::string("a\0c", 3))));
}

}  // namespace
}  // namespace quorvel::runtime
