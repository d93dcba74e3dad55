#include "runtime/text_file_input.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "framing_cases.h"
#include "machine_test.h"
#include "runtime/console_output.h"
#include "scan_modes.h"

namespace quorvel::runtime {
namespace {

using host::MemoryMachine;
using Op = MemoryMachine::Op;
using testing::FramingCase;
using testing::Line;

class InputTest : public testing::MachineTest {
 protected:
  using MachineTest::MachineTest;
  // Opens `contents` as capture.txt on channel 1.
  void open_capture(std::string contents) {
    machine.add_file("capture.txt", std::move(contents));
    open_for_input(String("capture.txt"), 1, kDefaultRecordLength, kModeInput);
    ASSERT_EQ(ErrorStatus, 0);
  }
  host::Handle handle() const { return ChannelTable[0]; }
  long position() { return machine.position(ChannelTable[0]); }
};

// Each case on read-ahead pieces of a few sizes.
class FramingTest : public InputTest,
                    public ::testing::WithParamInterface<
                        std::tuple<FramingCase, std::size_t>> {
 protected:
  FramingTest() : InputTest({.piece = std::get<1>(GetParam())}) {}
};

TEST_P(FramingTest, ReadsLinesAsTheCaptureFramesThem) {
  const FramingCase& c = std::get<0>(GetParam());
  open_capture(c.contents);
  std::vector<Line> got;
  while (at_end(1) == kFalse && got.size() < 100) {
    const String line = read_line(1);
    got.push_back({std::string(line.view()), ErrorStatus, position()});
    EXPECT_EQ(CurrentHandle, 1);
  }
  EXPECT_EQ(got, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, FramingTest,
    ::testing::Combine(testing::framing_cases(), testing::read_ahead_pieces()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             testing::read_ahead_name(std::get<1>(info.param));
    });

TEST_F(InputTest, EndTestLooksWithoutConsumingButTakesAnEndMark) {
  open_capture(
      "ab\x1a"
      "cd");
  EXPECT_EQ(at_end(1), kFalse);
  EXPECT_EQ(position(), 0);
  read_line(1);
  EXPECT_EQ(position(), 2);
  EXPECT_EQ(at_end(1), kTrue);
  EXPECT_EQ(position(), 3);  // the ^Z stays consumed
  EXPECT_EQ(ErrorStatus, 0);
}

TEST_F(InputTest, MissingFileThenEndTestThenClose) {
  open_for_input(String("capture.txt"), 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(ErrorStatus, 2);
  EXPECT_EQ(ChannelTable[0], 0);
  EXPECT_EQ(at_end(1), kTrue);
  EXPECT_EQ(ErrorStatus, 6);
  // Refused by the host's routing: no file is asked.
  EXPECT_EQ(machine.calls(Op::Read), 0);
  close_all();
  EXPECT_EQ(ErrorStatus, 0);
}

TEST_F(InputTest, ChannelNumbersOutsideTheTableAreRefused) {
  machine.add_file("capture.txt", "0001 0001\r\n");
  for (std::uint16_t channel : {0, 16}) {
    open_for_input(String("capture.txt"), channel, kDefaultRecordLength,
                   kModeInput);
    EXPECT_EQ(ErrorStatus, 6);
    EXPECT_EQ(at_end(channel), kTrue);
    EXPECT_EQ(ErrorStatus, 6);
    EXPECT_EQ(read_line(channel).view(), "");
    EXPECT_EQ(ErrorStatus, 6);
  }
  EXPECT_EQ(machine.calls(Op::Open), 0);
}

TEST_F(InputTest, Channel255IsStandardError) {
  EXPECT_EQ(channel_handle(255), host::kStandardError);
  EXPECT_EQ(ErrorStatus, 0);
}

TEST_F(InputTest, SecondOpenOfAnOpenChannelKeepsItsFile) {
  open_capture("0001 0001\r\n0002 0002\r\n");
  EXPECT_EQ(read_line(1).view(), "0001 0001");
  machine.add_file("other.txt", "other\r\n");
  open_for_input(String("other.txt"), 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(ErrorStatus, 55);
  EXPECT_EQ(read_line(1).view(), "0002 0002");
}

TEST_F(InputTest, OpenFailuresOfTheMachineAreRecorded) {
  machine.add_directory("logs");
  open_for_input(String("logs"), 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(ErrorStatus, 5);
  open_for_input(String("nowhere/capture.txt"), 1, kDefaultRecordLength,
                 kModeInput);
  EXPECT_EQ(ErrorStatus, 3);
  const std::string long_name(300, 'n');
  machine.add_file(long_name, "0007 0007\r\n");
  open_for_input(String(long_name), 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(ErrorStatus, 0);  // the whole name reaches the machine
  EXPECT_EQ(read_line(1).view(), "0007 0007");
}

TEST_F(InputTest, CloseAllStopsAtTheFailingChannel) {
  for (const char* name : {"a", "b", "c"}) machine.add_file(name, "x");
  for (std::uint16_t channel = 1; channel <= 3; ++channel) {
    open_for_input(String(std::string(1, static_cast<char>('a' + channel - 1))),
                   channel, kDefaultRecordLength, kModeInput);
  }
  machine.faults = [](const MemoryMachine::Call& call)
      -> std::optional<MemoryMachine::Fault> {
    if (call.op == Op::Close && call.opening == 2)
      return MemoryMachine::Fault{6, 0};
    return std::nullopt;
  };
  close_all();
  EXPECT_EQ(ErrorStatus, 6);
  EXPECT_EQ(ChannelTable[2], 0);
  EXPECT_EQ(ChannelTable[1], 0);
  EXPECT_NE(ChannelTable[0], 0);
}

TEST_F(InputTest, FailedReadsAreRecorded) {
  open_capture("0001 0002\r\n0003 0004\r\n");
  machine.faults = [](const MemoryMachine::Call& call)
      -> std::optional<MemoryMachine::Fault> {
    if (call.op == Op::Read) return MemoryMachine::Fault{30, 0};
    return std::nullopt;
  };
  EXPECT_EQ(at_end(1), kTrue);
  EXPECT_EQ(ErrorStatus, 30);
  EXPECT_EQ(read_line(1).view(), "");
  EXPECT_EQ(ErrorStatus, 30);
}

class PieceOfAChunkTest : public InputTest {
 protected:
  PieceOfAChunkTest() : InputTest({.piece = 256}) {}
};

// The line reader's moves stay within the bytes read ahead; a move
// outside them is the file's, and its failure the move's.
TEST_F(PieceOfAChunkTest, MoveOutsideTheBytesAtHandGivesTheFilesFailure) {
  open_capture(std::string(10000, 'q') + "\r\n");
  std::uint8_t byte[1];
  for (int i = 0; i < 9000; ++i) machine.read(handle(), byte, 1);
  machine.faults = [](const MemoryMachine::Call& call)
      -> std::optional<MemoryMachine::Fault> {
    if (call.op == Op::Move) return MemoryMachine::Fault{25, 0};
    return std::nullopt;
  };
  EXPECT_EQ(machine.move_from_current(handle(), -10), 0);
  EXPECT_EQ(machine.calls(Op::Move), 0);
  EXPECT_EQ(machine.move_from_current(handle(), -8000), 25);
  EXPECT_EQ(machine.calls(Op::Move), 1);
  EXPECT_EQ(position(), 8990);  // where it stood
}

TEST_F(PieceOfAChunkTest, ReadFailureMidLineKeepsWhatWasRead) {
  open_capture(std::string(300, 'q') + "\r\n");
  machine.faults = [](const MemoryMachine::Call& call)
      -> std::optional<MemoryMachine::Fault> {
    if (call.op == Op::Read && call.nth == 2)
      return MemoryMachine::Fault{30, 0};
    return std::nullopt;
  };
  EXPECT_EQ(read_line(1).view(), std::string(256, 'q'));
  EXPECT_EQ(ErrorStatus, 30);
}

// The line reader borrows the free string space: here all of it but the
// open file's name, less the 2 bytes of the line's own head.
constexpr std::size_t kCapacity = 32768 - (11 + 2) - 2;

// The buffer's edges on read-ahead pieces.
class BufferEdgeTest : public InputTest,
                       public ::testing::WithParamInterface<std::size_t> {
 protected:
  BufferEdgeTest() : InputTest({.piece = GetParam()}) {}
};

TEST_P(BufferEdgeTest, LineThatFillsTheBufferExactlyIsWhole) {
  const String name("capture.txt");
  machine.add_file("capture.txt", std::string(kCapacity, 'w') + "\r\nnext\r\n");
  open_for_input(name, 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(read_line(1).length(), kCapacity);
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(read_line(1).view(), "next");
}

TEST_P(BufferEdgeTest, LineOneByteOverTheBufferIsDropped) {
  const String name("capture.txt");
  machine.add_file("capture.txt",
                   std::string(kCapacity + 1, 'w') + "\r\nnext\r\n");
  open_for_input(name, 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(read_line(1).view(), "");
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
  EXPECT_EQ(position(), static_cast<long>(kCapacity + 3));
  EXPECT_EQ(read_line(1).view(), "next");
}

// A line as long as the buffer, ended by the data's end instead of a CR.
TEST_P(BufferEdgeTest, LineThatFillsTheBufferBeforeAnEndMarkIsWhole) {
  const String name("capture.txt");
  machine.add_file("capture.txt", std::string(kCapacity, 'w') + "\x1a" + "x");
  open_for_input(name, 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(read_line(1).length(), kCapacity);
  EXPECT_EQ(ErrorStatus, kErrorEndOfData);
  EXPECT_EQ(position(), static_cast<long>(kCapacity));
}

TEST_P(BufferEdgeTest, LineLongerThanTheBufferIsReadThroughAndDropped) {
  const String name("capture.txt");
  machine.add_file("capture.txt",
                   std::string(40000, '7') + "1234 1234\r\n5678 5678\r\n");
  open_for_input(name, 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(read_line(1).view(), "");
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
  EXPECT_EQ(machine.position(ChannelTable[0]), 40011);
  EXPECT_EQ(at_end(1), kFalse);
  EXPECT_EQ(read_line(1).view(), "5678 5678");
}

// The capacity counts the room of a value dropped below the buffer: the
// reader takes it back and moves the bytes it has read so far down.
TEST_P(BufferEdgeTest, LineThatFillsTheRoomOfDroppedValuesIsWhole) {
  const String name("capture.txt");
  String dropped(std::string(5000, 'd'));
  const String held("held");  // 6 bytes above the dropped value
  dropped = String();
  machine.add_file("capture.txt",
                   std::string(kCapacity - 6, 'w') + "\r\nnext\r\n");
  open_for_input(name, 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(read_line(1).view(), std::string(kCapacity - 6, 'w'));
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(held.view(), "held");
  EXPECT_EQ(read_line(1).view(), "next");
}

TEST_P(BufferEdgeTest, LineOneByteOverTheRoomOfDroppedValuesIsDropped) {
  const String name("capture.txt");
  String dropped(std::string(5000, 'd'));
  const String held("held");
  dropped = String();
  machine.add_file("capture.txt",
                   std::string(kCapacity - 6 + 1, 'w') + "\r\nnext\r\n");
  open_for_input(name, 1, kDefaultRecordLength, kModeInput);
  EXPECT_EQ(read_line(1).view(), "");
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
  EXPECT_EQ(position(), static_cast<long>(kCapacity - 6 + 1 + 2));
  EXPECT_EQ(held.view(), "held");
  EXPECT_EQ(read_line(1).view(), "next");
}

INSTANTIATE_TEST_SUITE_P(ReadAheads, BufferEdgeTest,
                         testing::read_ahead_pieces(), [](const auto& info) {
                           return testing::read_ahead_name(info.param);
                         });

// While the caller holds nearly all of the string space, a record finds
// room for only a few bytes: less than its content, its content but not
// its CR, or its content and CR but not the LF after them. With room for
// its content it is read at once; with less, it is left unread, with 14,
// and read whole once the room is back.
class NearlyFullSpaceTest
    : public InputTest,
      public ::testing::WithParamInterface<std::tuple<int, std::size_t>> {
 protected:
  NearlyFullSpaceTest() : InputTest({.piece = std::get<1>(GetParam())}) {}
  // Holds all of the string space but `capacity` bytes and the 2 bytes of a
  // line's head.
  static String holding_all_but(int capacity) {
    return String(std::string(32768 - 2 - 2 - capacity, 'h'));
  }
};

TEST_P(NearlyFullSpaceTest, RecordIsReadOnceWhateverTheRoom) {
  const int capacity = std::get<0>(GetParam());
  open_capture("0001 0002\r\n1234 1234\r\n");
  EXPECT_EQ(read_line(1).view(), "0001 0002");
  {
    const String held = holding_all_but(capacity);
    const String line = read_line(1);
    if (capacity >= 9) {
      EXPECT_EQ(line.view(), "1234 1234");
      EXPECT_EQ(ErrorStatus, 0);
      EXPECT_EQ(position(), 22);
      return;
    }
    EXPECT_EQ(line.view(), "");
    EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
    EXPECT_EQ(position(), 11);
  }
  EXPECT_EQ(read_line(1).view(), "1234 1234");
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(position(), 22);
}

// A caller that never lets the space go: the line left unread is dropped
// at the next read, so that every line is passed in the end.
TEST_P(NearlyFullSpaceTest, LineThatNeverFindsRoomIsDroppedAtTheNextRead) {
  const int capacity = std::get<0>(GetParam());
  open_capture("0001 0002\r\n1234 1234\r\n5\r\n");
  EXPECT_EQ(read_line(1).view(), "0001 0002");
  const String held = holding_all_but(capacity);
  if (capacity >= 9) {
    EXPECT_EQ(read_line(1).view(), "1234 1234");
  } else {
    EXPECT_EQ(read_line(1).view(), "");
    EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
    EXPECT_EQ(position(), 11);
    EXPECT_EQ(read_line(1).view(), "");
    EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
  }
  EXPECT_EQ(position(), 22);
  // With no room at all, not even a one-byte line fits.
  for (int reads = capacity >= 1 ? 1 : 2; reads > 0; --reads) {
    EXPECT_EQ(read_line(1).view(), capacity >= 1 ? "5" : "");
  }
  EXPECT_EQ(position(), 25);
  EXPECT_EQ(at_end(1), kTrue);
}

INSTANTIATE_TEST_SUITE_P(Rooms, NearlyFullSpaceTest,
                         ::testing::Combine(::testing::Values(0, 5, 9, 10, 11),
                                            testing::read_ahead_pieces()),
                         [](const auto& info) {
                           return "Room" +
                                  std::to_string(std::get<0>(info.param)) +
                                  "_" +
                                  testing::read_ahead_name(
                                      std::get<1>(info.param));
                         });

// Lines the host holds whole are taken from its read-ahead: after the read that
// filled it, the end test and the line reader ask the machine for nothing.
TEST_F(InputTest, LinesTheReadAheadHoldsNeedNoReadAndNoMove) {
  open_capture("0001 0002\r\n0003 0004\r\n\x1a");
  EXPECT_EQ(at_end(1), kFalse);
  EXPECT_EQ(machine.calls(Op::Read), 1);
  EXPECT_EQ(read_line(1).view(), "0001 0002");
  EXPECT_EQ(at_end(1), kFalse);
  EXPECT_EQ(read_line(1).view(), "0003 0004");
  EXPECT_EQ(position(), 22);
  EXPECT_EQ(at_end(1), kTrue);
  EXPECT_EQ(position(), 23);  // the ^Z stays consumed
  EXPECT_EQ(machine.calls(Op::Read), 1);
  EXPECT_EQ(machine.calls(Op::Move), 0);
}

// Bytes read ahead are what the line is made of; bytes added to the file
// are read once those are used up.
class SmallPieceTest : public InputTest {
 protected:
  SmallPieceTest() : InputTest({.piece = 11}) {}
};

TEST_F(SmallPieceTest, FileThatGrowsIsReadOnceTheReadAheadIsUsedUp) {
  open_capture("0001 0002\r\n0003");
  EXPECT_EQ(read_line(1).view(), "0001 0002");
  machine.contents("capture.txt") += " 0004\r\n";
  EXPECT_EQ(at_end(1), kFalse);
  EXPECT_EQ(read_line(1).view(), "0003 0004");
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(position(), 22);
  EXPECT_EQ(at_end(1), kTrue);
}

// With every entry of the string space's table in use there is no room
// for a line either: it is left unread, with 14, and read whole once a
// value is dropped.
TEST_F(InputTest, NoFreeEntryForTheLineLeavesItUnread) {
  open_capture("0001 0001\r\n");
  std::array<String, StringSpace::kMostValues> held;
  for (String& value : held) value = String("v");
  EXPECT_EQ(read_line(1).view(), "");
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(CurrentHandle, 1);
  held[0] = String();
  EXPECT_EQ(read_line(1).view(), "0001 0001");
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(position(), 11);
}

TEST_F(InputTest, NoRoomForTheLineGivesTheEmptyStringAndReadsNothing) {
  open_capture("0001 0001\r\n");
  const String filler(std::string(32765, 'f'));  // leaves 1 byte
  EXPECT_EQ(read_line(1).view(), "");
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
  EXPECT_EQ(CurrentHandle, 1);
  EXPECT_EQ(machine.calls(Op::Read), 0);
  EXPECT_EQ(position(), 0);
}

}  // namespace
}  // namespace quorvel::runtime
