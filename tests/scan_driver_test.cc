#include "scanner/scan_driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "machine_test.h"
#include "scan_modes.h"

namespace quorvel::scanner {
namespace {

using host::MemoryMachine;
using Op = MemoryMachine::Op;

const std::string kBannerBlock =
    "\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n";

class ScanTest : public testing::MachineTest {
 protected:
  using MachineTest::MachineTest;
  // Runs the whole scan and gives the exit code.
  int scan(std::string_view tail = "") {
    tail_.assign(tail);
    return testing::whole_scan(machine, tail_);
  }

 private:
  std::string tail_;
};

// Every scan runs on read-ahead pieces and output windows of a few sizes;
// and each with a display and without one, where the cursor is only kept
// and the lines at hand are taken many at a time. Both must give the bytes
// each test expects.
class ScanInEveryModeTest : public ScanTest,
                            public ::testing::WithParamInterface<
                                std::tuple<std::size_t, testing::Screen>> {
 protected:
  ScanInEveryModeTest()
      : ScanTest(testing::machine_setup({std::get<0>(GetParam()),
                                         std::get<0>(GetParam()),
                                         std::get<1>(GetParam())})) {}
  bool shown() const {
    return std::get<1>(GetParam()) == testing::Screen::kShown;
  }
  // Redirected, standard output receives `expected`. Where a display shows
  // it, the progress values that a later write covers at once may be left
  // out, but every report is there, in order, and the erase ends it.
  void expect_output(const std::string& expected) {
    if (!shown()) {
      EXPECT_EQ(machine.output(), expected);
      return;
    }
    EXPECT_EQ(testing::reports_of(machine.output()),
              testing::reports_of(expected));
    EXPECT_TRUE(machine.output().ends_with("    "));
  }
};

TEST_P(ScanInEveryModeTest, RedirectedStreamHoldsProgressValuesAndReports) {
  machine.add_file("capture.txt",
                   "0001 0002\r\n0002 0003\r\n0003 0003\r\n0004 0005\r\n");
  EXPECT_EQ(scan(), 0);
  expect_output(kBannerBlock +
                "000100020003Quorvel located in sector 0003\r\n0004    ");
  EXPECT_EQ(machine.open_handles(), 0);
}

TEST_P(ScanInEveryModeTest, ScreenShowsOneReportPerRowAndErasesTheLastValue) {
  machine.add_file("capture.txt",
                   "0001 0001\r\nnot a record\r\n0002 0003\r\nab-ab\r\n"
                   "0004 0004\r\n0005 0006\r\n");
  EXPECT_EQ(scan(), 0);
  expect_output(kBannerBlock + "0001Quorvel located in sector 0001\r\n0002" +
                "0004Quorvel located in sector 0004\r\n0005    ");
  if (!shown()) return;
  const auto& screen = machine.screen();
  EXPECT_EQ(screen.row(1).substr(0, 53),
            "The Quorvel Locater, courtesy of Tandrick Enterprises");
  EXPECT_EQ(screen.row(3).substr(0, 31), "Quorvel located in sector 0001 ");
  EXPECT_EQ(screen.row(4).substr(0, 31), "Quorvel located in sector 0004 ");
  EXPECT_EQ(screen.row(5), std::string(80, ' '));
  EXPECT_EQ(screen.cursor.row, 5);
  EXPECT_EQ(screen.cursor.column, 4);
}

TEST_P(ScanInEveryModeTest, ReportOnTheBottomRowScrollsAndTheEraseGoesBelowIt) {
  std::string capture;
  for (int i = 0; i < 40; ++i) {
    const std::string sector = std::to_string(1000 + i);
    capture += sector + " " + sector + "\r\n";
  }
  machine.add_file("capture.txt", capture);
  EXPECT_EQ(scan(), 0);
  std::string expected = kBannerBlock;
  for (int i = 0; i < 40; ++i) {
    const std::string sector = std::to_string(1000 + i);
    expected += sector + "Quorvel located in sector " + sector + "\r\n";
  }
  expect_output(expected + "    ");
  if (!shown()) return;
  const auto& screen = machine.screen();
  EXPECT_EQ(screen.row(23).substr(0, 30), "Quorvel located in sector 1039");
  EXPECT_EQ(screen.row(22).substr(0, 30), "Quorvel located in sector 1038");
  EXPECT_EQ(screen.row(24), std::string(80, ' '));
  EXPECT_EQ(screen.cursor.row, 24);
  EXPECT_EQ(screen.cursor.column, 4);
}

TEST_P(ScanInEveryModeTest, NamedFileIsUsedWithoutFallback) {
  machine.add_file("capture.txt", "0001 0001\r\n");
  machine.add_file("a b", "0009 0009\r\n");
  EXPECT_EQ(scan(" \tmissing.txt"), 0);
  expect_output(kBannerBlock + "    ");
}

TEST_P(ScanInEveryModeTest, TailKeepsItsInnerBlanks) {
  machine.add_file("a b", "0009 0009\r\n");
  EXPECT_EQ(scan(" a b"), 0);
  expect_output(kBannerBlock + "0009Quorvel located in sector 0009\r\n    ");
}

TEST_P(ScanInEveryModeTest,
       RecordAfterALineHoldingNearlyAllTheSpaceIsReportedOnce) {
  // While the scan holds the 32,741-byte line, the next record finds room
  // for its content and CR only; it is read again once the line is let go.
  machine.add_file("capture.txt",
                   std::string(32741, '7') + "\r\n1234 1234\r\n");
  EXPECT_EQ(scan(), 0);
  expect_output(kBannerBlock + "1234Quorvel located in sector 1234\r\n    ");
}

TEST_P(ScanInEveryModeTest, NoTailOfAnOverlongLineIsTakenForARecord) {
  machine.add_file("capture.txt",
                   std::string(40000, '7') + "1234 1234\r\n5678 5678\r\n");
  EXPECT_EQ(scan(), 0);
  expect_output(kBannerBlock + "5678Quorvel located in sector 5678\r\n    ");
}

TEST_P(ScanInEveryModeTest, LinesNextToOverlongOnesAreNeitherLostNorInvented) {
  // Each long line fits, and while it is held leaves room for 4 bytes (so
  // the record after it does not fit) or for 9 (so a 10-byte line, cut,
  // would look like a record).
  const std::string room_for_4(32735, '7');
  const std::string room_for_9(32730, '8');
  machine.add_file("capture.txt", "0001 0002\r\n\r\n" + room_for_4 +
                                      "\r\n1234 1234\r\n\r\n" + room_for_9 +
                                      "\r\n5678 56789\r\n");
  EXPECT_EQ(scan(), 0);
  expect_output(kBannerBlock +
                "00011234Quorvel located in sector 1234\r\n    ");
}

// The capture's name holds most of the string space for the whole scan: a
// line longer than the room left is passed, and the records after it are
// read as usual.
TEST_P(ScanInEveryModeTest, ScanEndsWhenTheNameHoldsNearlyAllTheSpace) {
  const std::string name(32600, 'n');
  machine.add_file(name,
                   std::string(300, 'x') + "\r\n0001 0001\r\n0002 0003\r\n");
  EXPECT_EQ(scan(name), 0);
  expect_output(kBannerBlock +
                "0001Quorvel located in sector 0001\r\n0002    ");
}

TEST_F(ScanTest, FailingWritesLoseOutputButNotTheScan) {
  machine.add_file("capture.txt", "0001 0001\r\n0002 0002\r\n");
  machine.faults = [](const MemoryMachine::Call& call)
      -> std::optional<MemoryMachine::Fault> {
    if (call.op == Op::Write) return MemoryMachine::Fault{0, 1};
    return std::nullopt;
  };
  EXPECT_EQ(scan(), 0);
  // Each write got one byte through; the scan still read to the end. The
  // second record's progress value, which its report covers at once, is
  // not written.
  EXPECT_EQ(machine.output(), "\rT\r\r0Q0\rQ0\r ");
  EXPECT_EQ(machine.open_handles(), 0);
}

TEST_F(ScanTest, FailedCursorReadMovesTheRestOfTheScanToTheTopRow) {
  // The console answers a failed read of its cursor with the top left
  // corner; the scan cannot tell, and goes on from there: the report after
  // it lands on row 0, and the rest follows it down over the banner. The
  // bytes written and the exit code are the scan's own.
  const std::string capture =
      "0001 0001\r\n0002 0002\r\n0003 0003\r\n0004 0005\r\n";
  MemoryMachine sound;
  sound.add_file("capture.txt", capture);
  ASSERT_EQ(testing::whole_scan(sound), 0);
  machine.add_file("capture.txt", capture);
  bool failed = false;
  machine.faults = [&](const MemoryMachine::Call& call)
      -> std::optional<MemoryMachine::Fault> {
    // The first read of the cursor after the first report.
    if (call.op != Op::Cursor || failed ||
        !machine.output().ends_with("sector 0001\r\n"))
      return std::nullopt;
    failed = true;
    return MemoryMachine::Fault{};
  };
  EXPECT_EQ(scan(), 0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(machine.output(), sound.output());
  EXPECT_GT(machine.calls(Op::Cursor), 1);
  const auto& screen = machine.screen();
  EXPECT_EQ(screen.row(0).substr(0, 31), "Quorvel located in sector 0002 ");
  EXPECT_EQ(screen.row(1).substr(0, 30), "Quorvel located in sector 0003");
  EXPECT_EQ(screen.row(2).substr(0, 4), "    ");
  EXPECT_EQ(screen.row(3).substr(0, 31), "Quorvel located in sector 0001 ");
  EXPECT_EQ(screen.cursor.row, 2);
  EXPECT_EQ(screen.cursor.column, 4);
}

TEST_F(ScanTest, FailedCursorMovesLeaveTheValuesWhereTheCursorStood) {
  // Every move of the cursor fails: each progress value and report goes
  // where the last write left the cursor, as on a console whose moves
  // fail, and the scan still ends as it would.
  machine.add_file("capture.txt", "0001 0002\r\n0003 0003\r\n");
  machine.faults = [](const MemoryMachine::Call& call)
      -> std::optional<MemoryMachine::Fault> {
    if (call.op == Op::SetCursor) return MemoryMachine::Fault{};
    return std::nullopt;
  };
  EXPECT_EQ(scan(), 0);
  EXPECT_GT(machine.calls(Op::SetCursor), 0);
  EXPECT_EQ(machine.screen().row(3).substr(0, 34),
            "0001Quorvel located in sector 0003");
}

INSTANTIATE_TEST_SUITE_P(
    ReadAheads, ScanInEveryModeTest,
    ::testing::Combine(testing::read_ahead_pieces(),
                       ::testing::Values(testing::Screen::kShown,
                                         testing::Screen::kNone)),
    [](const auto& info) {
      return testing::read_ahead_name(std::get<0>(info.param)) +
             (std::get<1>(info.param) == testing::Screen::kShown
                  ? "_Display"
                  : "_NoDisplay");
    });

}  // namespace
}  // namespace quorvel::scanner
