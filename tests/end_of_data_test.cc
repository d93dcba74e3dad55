// Once a read of a channel gives no byte, the channel's data has ended for
// good: bytes added to the file after that read are never read, by the end
// test or by the line reader, until the channel is opened again.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "machine_test.h"
#include "runtime/text_file_input.h"

namespace quorvel::runtime {
namespace {

using host::MemoryMachine;
using Op = MemoryMachine::Op;

class EndOfDataTest : public testing::MachineTest,
                      public ::testing::WithParamInterface<std::size_t> {
 protected:
  EndOfDataTest() : MachineTest({.piece = GetParam()}) {}
  void open_capture(std::string contents) {
    machine.add_file("capture.txt", std::move(contents));
    open_for_input(String("capture.txt"), 1, kDefaultRecordLength, kModeInput);
    ASSERT_EQ(ErrorStatus, 0);
  }
  void grow(const std::string& bytes) {
    machine.contents("capture.txt") += bytes;
  }
  // The end test and the line reader after the end: neither reads.
  void expect_ended() {
    const int reads = machine.calls(Op::Read);
    EXPECT_EQ(at_end(1), kTrue);
    EXPECT_EQ(ErrorStatus, 0);
    EXPECT_EQ(read_line(1).view(), "");
    EXPECT_EQ(ErrorStatus, kErrorEndOfData);
    EXPECT_EQ(at_end(1), kTrue);
    EXPECT_EQ(machine.calls(Op::Read), reads);
  }
};

// The line reader met the end inside a line; the rest of that line comes
// later. It is not taken as a line of its own, nor is what follows it.
TEST_P(EndOfDataTest, LineReaderThatMetTheEndReadsNoMore) {
  open_capture("0100 0100\r\n0101 01");
  EXPECT_EQ(read_line(1).view(), "0100 0100");
  EXPECT_EQ(read_line(1).view(), "0101 01");
  EXPECT_EQ(ErrorStatus, kErrorEndOfData);
  grow("01\r\n0102 0102\r\n");
  expect_ended();
}

// The end test met the end; a record written after it is not read.
TEST_P(EndOfDataTest, EndTestThatMetTheEndReadsNoMore) {
  open_capture("0100 0100\r\n");
  EXPECT_EQ(read_line(1).view(), "0100 0100");
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(at_end(1), kTrue);
  grow("0102 0102\r\n");
  expect_ended();
}

// Closing a channel whose data ended ends that too: a read of it then
// fails as a read of a channel never opened does, not as an end of data.
TEST_P(EndOfDataTest, ClosingForgetsTheEnd) {
  open_capture("0100 0100\r\n");
  EXPECT_EQ(read_line(1).view(), "0100 0100");
  EXPECT_EQ(at_end(1), kTrue);
  close_all();
  ASSERT_EQ(ErrorStatus, 0);
  read_line(2);
  const auto never_opened = ErrorStatus;
  ASSERT_NE(never_opened, kErrorEndOfData);
  read_line(1);
  EXPECT_EQ(ErrorStatus, never_opened);
}

// A CR last in the file: the reader looked for an LF and met the end.
TEST_P(EndOfDataTest, EndMetAfterTheLastCrHolds) {
  open_capture("0100 0100\r");
  EXPECT_EQ(read_line(1).view(), "0100 0100");
  EXPECT_EQ(ErrorStatus, kErrorEndOfData);
  grow("\n0102 0102\r\n");
  expect_ended();
}

// Bytes added before any read gave the end are read as usual.
TEST_P(EndOfDataTest, FileThatGrowsBeforeItsEndIsReadOn) {
  open_capture("0100 0100\r\n");
  EXPECT_EQ(read_line(1).view(), "0100 0100");
  grow("0102 0102\r\n");
  EXPECT_EQ(at_end(1), kFalse);
  EXPECT_EQ(read_line(1).view(), "0102 0102");
  EXPECT_EQ(ErrorStatus, 0);
}

// Closing and opening again starts from a channel whose data has not ended.
TEST_P(EndOfDataTest, OpeningAgainClearsTheEnd) {
  open_capture("0100 0100\r\n");
  EXPECT_EQ(read_line(1).view(), "0100 0100");
  EXPECT_EQ(at_end(1), kTrue);
  grow("0102 0102\r\n");
  close_all();
  open_for_input(String("capture.txt"), 1, kDefaultRecordLength, kModeInput);
  ASSERT_EQ(ErrorStatus, 0);
  EXPECT_EQ(at_end(1), kFalse);
  EXPECT_EQ(read_line(1).view(), "0100 0100");
  EXPECT_EQ(read_line(1).view(), "0102 0102");
  EXPECT_EQ(ErrorStatus, 0);
}

// Each channel has its own end.
TEST_P(EndOfDataTest, AnotherChannelsEndIsNotThisOnes) {
  machine.add_file("other.txt", "x");
  open_capture("0100 0100\r\n");
  open_for_input(String("other.txt"), 2, kDefaultRecordLength, kModeInput);
  ASSERT_EQ(ErrorStatus, 0);
  EXPECT_EQ(read_line(2).view(), "x");
  EXPECT_EQ(at_end(2), kTrue);
  EXPECT_EQ(at_end(1), kFalse);
  EXPECT_EQ(read_line(1).view(), "0100 0100");
  EXPECT_EQ(ErrorStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(ReadAheads, EndOfDataTest,
                         testing::read_ahead_pieces(), [](const auto& info) {
                           return testing::read_ahead_name(info.param);
                         });

}  // namespace
}  // namespace quorvel::runtime
