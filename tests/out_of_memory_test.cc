// Memory that runs out while a file is opened: the opening is refused with
// 8 (not enough memory), nothing is left open, and the next opening that
// gets its memory works. Swept over every allocation the opening makes, on
// the in-memory machine (on two read-ahead pieces) and on the page's host.
// Memory short of a whole read-ahead piece gets a smaller piece, at each
// size down to the least, and the scan is whole at every one of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "host/web/web_host.h"
#include "machine_test.h"
#include "runtime/text_file_input.h"
#include "scan_modes.h"

namespace quorvel {
namespace {

using testing::sweep_failing_allocations;

class OutOfMemoryTest : public testing::MachineTest,
                        public ::testing::WithParamInterface<std::size_t> {
 protected:
  OutOfMemoryTest() : MachineTest({.piece = GetParam()}) {
    machine.add_file("capture.txt", "0001 0001\r\n");
  }
};

TEST_P(OutOfMemoryTest, AnOpeningWithoutItsMemoryIsRefusedWith8) {
  using namespace runtime;
  const String name("capture.txt");
  const testing::Sweep sweep = sweep_failing_allocations(
      [&] {
        open_for_input(name, 1, kDefaultRecordLength, kModeInput);
        return ErrorStatus;
      },
      [&] {
        EXPECT_EQ(ChannelTable[0], 0);
        EXPECT_EQ(machine.open_handles(), 0);
        EXPECT_EQ(at_end(1), kTrue);
      });
  ASSERT_EQ(sweep.last, 0) << "after " << sweep.refused << " refused";
  // The opening asks for memory at least once, so the sweep met a failure.
  EXPECT_GT(sweep.refused, 0);
  EXPECT_EQ(at_end(1), kFalse);
  EXPECT_EQ(read_line(1).view(), "0001 0001");
  close_all();
  EXPECT_EQ(machine.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(ReadAheads, OutOfMemoryTest,
                         ::testing::Values<std::size_t>(256, 65536),
                         [](const auto& info) {
                           return testing::read_ahead_name(info.param);
                         });

using host::ReadAhead;

// A capture of several pieces, its records at its start, in its middle and
// at its end, so that the scan's output stays smaller than the least piece.
std::string capture_of_pieces() {
  std::string capture = "0001 0001\r\n";
  const std::string filler = "not a record, passed over\r\n";
  for (int i = 0; i < 3000; ++i) capture += filler;
  capture += "0002 0003\r\n0004 0004\r\n";
  for (int i = 0; i < 3000; ++i) capture += filler;
  return capture + "0005 0005\r\n";
}

// Each read-ahead piece from the whole one down to the least, and one byte
// short of the least: memory for no piece larger than it.
std::vector<std::size_t> pieces_down_from(std::size_t whole) {
  std::vector<std::size_t> pieces;
  for (std::size_t piece = whole; piece >= ReadAhead::kLeastPiece; piece /= 2)
    pieces.push_back(piece);
  pieces.push_back(ReadAhead::kLeastPiece - 1);
  return pieces;
}

class SmallerPieceTest : public ::testing::TestWithParam<testing::Screen> {};

TEST_P(SmallerPieceTest, EveryPieceThereIsMemoryForGivesTheWholeScan) {
  const testing::MachineSetup setup{
      .read_ahead = 65536, .output_window = 4096, .display = GetParam()};
  const std::string capture = capture_of_pieces();
  const std::string whole =
      testing::scan_output({{"capture.txt", capture}}, "", setup);
  const std::string nothing = testing::scan_output({}, "", setup);
  ASSERT_NE(whole, nothing);
  for (const std::size_t piece : pieces_down_from(setup.read_ahead)) {
    SCOPED_TRACE("memory for a piece of " + std::to_string(piece));
    host::MemoryMachine machine(testing::machine_setup(setup));
    machine.add_file("capture.txt", capture);
    std::optional<int> code;
    {
      testing::FailingLargeAllocations fail_above(ReadAhead::kHistory + piece);
      runtime::start_process(machine, "");
      try {
        scanner::run_scan();
      } catch (const host::ProcessEnded& ended) {
        code = ended.code;
      }
    }
    EXPECT_EQ(code, 0);
    if (piece < ReadAhead::kLeastPiece) {
      EXPECT_EQ(machine.output(), nothing);
      continue;
    }
    EXPECT_EQ(machine.output(), whole);
    // Read in pieces of that size: fewer reads would mean larger pieces.
    const std::size_t reads = capture.size() / piece;
    EXPECT_GE(machine.calls(host::MemoryMachine::Op::Read), reads);
    EXPECT_LE(machine.calls(host::MemoryMachine::Op::Read), reads + 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, SmallerPieceTest,
                         ::testing::Values(testing::Screen::kShown,
                                           testing::Screen::kNone));

// A worker whose picked file is empty; the host is only opened and closed.
class QuietWorker final : public host::WorkerLink {
 public:
  std::int64_t read_picked(std::int64_t, std::uint8_t*, std::size_t) override {
    return 0;
  }
  void add_output(const std::uint8_t*, std::size_t) override {}
  void add_before_carriage_returns(const std::uint8_t*, std::size_t) override {}
  void post_batch(const host::ScreenBatch&) override {}
  double now_ms() override { return 0; }
  [[noreturn]] void end_run(std::uint8_t) override {
    throw std::logic_error("the run ended");
  }
};

TEST(PageOutOfMemoryTest, AnOpeningWithoutItsMemoryIsRefusedWith8) {
  QuietWorker worker;
  // On the heap: its output buffer is larger than some threads' stacks.
  const auto page = std::make_unique<host::WebHost>(worker, "capture.txt",
                                                    host::WebHost::kPieceSize);
  host::Opened opened;
  const testing::Sweep sweep = sweep_failing_allocations(
      [&] {
        opened = page->open_for_reading("capture.txt");
        return opened.error;
      },
      [] {});
  ASSERT_EQ(sweep.last, 0) << "after " << sweep.refused << " refused";
  EXPECT_GT(sweep.refused, 0);
  EXPECT_EQ(page->close(opened.handle), 0);
}

TEST(PageOutOfMemoryTest, AnOpeningShortOfItsPieceGetsASmallerOne) {
  QuietWorker worker;
  const auto page = std::make_unique<host::WebHost>(worker, "capture.txt",
                                                    host::WebHost::kPieceSize);
  for (const std::size_t piece : pieces_down_from(host::WebHost::kPieceSize)) {
    SCOPED_TRACE("memory for a piece of " + std::to_string(piece));
    host::Opened opened;
    {
      testing::FailingLargeAllocations fail_above(ReadAhead::kHistory + piece);
      opened = page->open_for_reading("capture.txt");
    }
    if (piece < ReadAhead::kLeastPiece) {
      EXPECT_EQ(opened.error, 8);
      continue;
    }
    ASSERT_EQ(opened.error, 0);
    EXPECT_EQ(page->read_ahead().piece(opened.handle), piece);
    EXPECT_EQ(page->close(opened.handle), 0);
  }
}

}  // namespace
}  // namespace quorvel
