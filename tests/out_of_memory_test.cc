// Memory that runs out while a file is opened: the opening is refused with
// 8 (not enough memory), nothing is left open, and the next opening that
// gets its memory works. Swept over every allocation the opening makes, on
// the in-memory machine (with and without the read-ahead the Linux and
// Windows hosts read through) and on the page's host.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "failing_allocator.h"
#include "host/web/web_host.h"
#include "machine_test.h"
#include "runtime/text_file_input.h"

namespace quorvel {
namespace {

using testing::sweep_failing_allocations;

class OutOfMemoryTest : public testing::MachineTest,
                        public ::testing::WithParamInterface<std::size_t> {
 protected:
  OutOfMemoryTest() {
    machine.read_ahead(GetParam());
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
                         ::testing::Values<std::size_t>(0, 65536),
                         [](const auto& info) {
                           return testing::read_ahead_name(info.param);
                         });

// A worker whose picked file is empty; the host is only opened and closed.
class QuietWorker final : public host::WorkerLink {
 public:
  std::int64_t read_picked(std::int64_t, std::uint8_t*, std::size_t) override {
    return 0;
  }
  void add_output(const std::uint8_t*, std::size_t) override {}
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

}  // namespace
}  // namespace quorvel
