// The web host on a worker of the test's own: the picked file served from
// a string, the output and the batches kept, and a clock the test moves.
#include "host/web/web_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/memory/memory_machine.h"
#include "routing_cases.h"
#include "runtime/process_frame.h"
#include "scanner/scan_driver.h"

namespace quorvel::host {
namespace {

const std::string kBannerBlock =
    "\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n";
const std::string kReport = "Quorvel located in sector ";

struct RunEnded {
  std::uint8_t code;
};

struct Batch {
  std::u16string rows;
  Cursor cursor;
  std::int64_t bytes_read;
  std::size_t output_so_far;  // output handed over before the batch
};

class TestWorker final : public WorkerLink {
 public:
  std::string file;
  // Reads from this offset on fail, as for a file changed since it was
  // picked.
  std::int64_t fails_from = -1;
  double ms_per_read = 0;  // how far the clock moves with each read
  double ms_per_look = 0;  // and each time it is looked at

  std::string output;
  std::vector<Batch> batches;
  std::vector<std::int64_t> reads;  // offsets asked for
  double now = 0;

  std::int64_t read_picked(std::int64_t offset, std::uint8_t* into,
                           std::size_t count) override {
    reads.push_back(offset);
    now += ms_per_read;
    if (fails_from >= 0 &&
        offset + static_cast<std::int64_t>(count) > fails_from) {
      return -1;
    }
    if (offset >= static_cast<std::int64_t>(file.size())) return 0;
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t n = std::min(count, file.size() - at);
    std::memcpy(into, file.data() + at, n);
    return static_cast<std::int64_t>(n);
  }
  void add_output(const std::uint8_t* bytes, std::size_t count) override {
    output.append(reinterpret_cast<const char*>(bytes), count);
  }
  void post_batch(const ScreenBatch& batch) override {
    batches.push_back({std::u16string(batch.rows), batch.cursor,
                       batch.bytes_read, output.size()});
  }
  double now_ms() override { return now += ms_per_look; }
  [[noreturn]] void end_run(std::uint8_t code) override {
    throw RunEnded{code};
  }
};

// The screen's row `r` in a batch, as ASCII where the glyphs are.
std::string row(const Batch& batch, int r) {
  std::string text;
  int at = 0;
  for (char16_t c : batch.rows) {
    if (c == u'\n') {
      ++at;
    } else if (at == r) {
      text += c < 0x80 ? static_cast<char>(c) : '?';
    }
  }
  return text;
}

class WebHostTest : public ::testing::Test {
 protected:
  // Runs the program on the host, with the picked file's name as the tail.
  int run(std::string_view picked_name, std::string_view tail,
          std::size_t piece_size = WebHost::kPieceSize) {
    // On the heap: its output buffer is larger than some threads' stacks.
    const auto host =
        std::make_unique<WebHost>(worker, picked_name, piece_size);
    tail_.assign(tail);
    runtime::start_process(*host, tail_);
    try {
      scanner::run_scan();
    } catch (const RunEnded& ended) {
      return ended.code;
    }
    ADD_FAILURE() << "run_scan returned";
    return -1;
  }

  TestWorker worker;

 private:
  std::string tail_;
};

// The page's host's parts, the picked file the one there is, for the
// routing table's cases; what goes out is kept on its way to the page.
class WebRoutingTest : public ::testing::TestWithParam<testing::RoutingCase>,
                       public testing::RoutingRig {
 protected:
  Host& host() override { return host_; }
  std::string file_name() override {
    worker_.file = "0001 0001\r\n";
    return "picked.txt";
  }
  std::string output_so_far() override { return recorder_.written; }

 private:
  TestWorker worker_;
  std::unique_ptr<WebSeams> seams_ =
      std::make_unique<WebSeams>(worker_, "picked.txt");
  testing::RecordingSink recorder_{seams_->sink};
  SystemHost host_{
      {seams_->files, recorder_, seams_->display}, seams_->buffer, 64 * 1024};
};

TEST_P(WebRoutingTest, GivesWhatEveryHostGives) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Routing, WebRoutingTest, testing::routing_cases(),
                         testing::routing_case_name);

TEST_F(WebHostTest, ThePickedFileIsScannedAndTheLastBatchShowsTheEnd) {
  worker.file = "0001 0002\r\n0003 0003\r\n0004 0005\r\n";
  EXPECT_EQ(run("scan.txt", "scan.txt"), 0);
  EXPECT_EQ(worker.output,
            kBannerBlock + "00010003" + kReport + "0003\r\n0004    ");
  ASSERT_EQ(worker.batches.size(), 1u);  // the clock never moved
  const Batch& last = worker.batches.back();
  EXPECT_EQ(row(last, 1),
            "The Quorvel Locater, courtesy of Tandrick "
            "Enterprises                           ");
  EXPECT_EQ(row(last, 3).substr(0, 30), kReport + "0003");
  EXPECT_EQ(row(last, 4), std::string(80, ' '));
  EXPECT_EQ(last.cursor.row, 4);
  EXPECT_EQ(last.cursor.column, 4);
  EXPECT_EQ(last.bytes_read, static_cast<std::int64_t>(worker.file.size()));
  EXPECT_EQ(last.output_so_far, worker.output.size());
  EXPECT_EQ(last.rows.size(), 25u * 81 - 1);
}

TEST_F(WebHostTest, AnyOtherNameIsAMissingFile) {
  worker.file = "0001 0001\r\n";
  EXPECT_EQ(run("scan.txt", "other.txt"), 0);
  EXPECT_EQ(worker.output, kBannerBlock + "    ");
  EXPECT_TRUE(worker.reads.empty());
}

TEST_F(WebHostTest, APickedNameWithLeadingBlanksIsScannedToo) {
  // The tail's leading blanks and tabs are no part of the name the program
  // opens; the picked file is known by that name.
  worker.file = "0001 0001\r\n";
  EXPECT_EQ(run(" \tlead.txt", " \tlead.txt"), 0);
  EXPECT_EQ(worker.output, kBannerBlock + "0001" + kReport + "0001\r\n    ");
}

TEST_F(WebHostTest, APickedNameOfBlanksOnlyIsScannedToo) {
  // The tail is empty once its blanks are gone, so the program asks for
  // its default name: the picked file is known by that name.
  for (const char* name : {" ", "   ", "\t", " \t "}) {
    worker.file = "0001 0001\r\n";
    worker.output.clear();
    EXPECT_EQ(run(name, name), 0);
    EXPECT_EQ(worker.output, kBannerBlock + "0001" + kReport + "0001\r\n    ")
        << "picked as \"" << name << "\"";
  }
}

TEST_F(WebHostTest, BatchesFollowTheClockNotTheRecords) {
  std::string file;
  for (int i = 0; i < 100000; ++i) file += "1234 1234\r\n";  // 1.1 MB
  worker.file = file;
  worker.ms_per_read = 100;  // a piece of 64 KiB every 100 ms
  EXPECT_EQ(run("c", "c", 64 * 1024), 0);
  // 17 pieces and the read that finds the end, 100 ms each on the test's
  // clock: a batch after every third read (300 ms, 600 ms, ..., 1.8 s),
  // when 250 ms have gone by, and the last one at the end.
  EXPECT_EQ(worker.batches.size(), 7u);
  for (std::size_t i = 1; i < worker.batches.size(); ++i) {
    EXPECT_GE(worker.batches[i].bytes_read, worker.batches[i - 1].bytes_read);
    EXPECT_GE(worker.batches[i].output_so_far,
              worker.batches[i - 1].output_so_far);
  }
  // Over 1 MiB of output, handed over whole and in order.
  std::string expected = kBannerBlock;
  for (int i = 0; i < 100000; ++i) expected += "1234" + kReport + "1234\r\n";

  EXPECT_EQ(worker.output, expected + "    ");
}

TEST_F(WebHostTest, EachBatchEndsBetweenTheProgramsWrites) {
  // Every look at the clock finds a batch due, and the output kept for the
  // worker (1 MiB) fills during the scan: no batch may come from inside a
  // write, where the screen would stand in the middle of it.
  std::string file;
  for (int i = 0; i < 100000; ++i) file += "1234 1234\r\n";
  worker.file = file;
  worker.ms_per_look = 1000;
  EXPECT_EQ(run("c", "c"), 0);  // read in one piece: 3.9 MB of output
  std::string expected = kBannerBlock;
  for (int i = 0; i < 100000; ++i) expected += "1234" + kReport + "1234\r\n";
  ASSERT_GE(worker.batches.size(), 2u);
  EXPECT_TRUE(worker.output == expected + "    ");
  // Each batch but the last ends after a whole line (the banner's or a
  // record's report): the output it carries ends there, and the screen's
  // cursor stands at its row's start.
  for (std::size_t i = 0; i + 1 < worker.batches.size(); ++i) {
    const Batch& b = worker.batches[i];
    ASSERT_GE(b.output_so_far, 2u);
    EXPECT_EQ(expected.substr(b.output_so_far - 2, 2), "\r\n")
        << "batch " << i << " after " << b.output_so_far << " bytes";
    EXPECT_EQ(b.cursor.column, 0) << "batch " << i;
  }
}

// Where the page shows the scan, the progress values its screen covers at
// once are not shown, but "Save output" keeps every byte: the output handed
// over is the redirected scan's, byte for byte, and the screen at the end
// is the in-memory machine's, whose screen is line by line's (the scan
// loop's tests).
TEST_F(WebHostTest, SaveOutputKeepsEveryByteWhereTheScreenShowsFewer) {
  std::string file;
  for (int i = 0; i < 30000; ++i) {
    const std::string n = std::to_string(1000 + i % 9000);
    file += n + (i % 7 == 0 ? " " + n : " 0000") + "\r\n";
    if (i % 999 == 0) file += "1\n34 1\n34\r\nnot a record\r\n";
  }
  worker.file = file;
  EXPECT_EQ(run("c", "c", 64 * 1024), 0);
  std::string redirected, screen;
  Cursor cursor;
  for (const bool shown : {false, true}) {
    MemoryMachine machine(
        {.piece = 64 * 1024, .output_window = 65536, .display = shown});
    machine.add_file("c", file);
    runtime::start_process(machine, "c");
    try {
      scanner::run_scan();
    } catch (const ProcessEnded&) {
    }
    if (!shown) {
      redirected = machine.output();
      continue;
    }
    for (int r = 0; r < TextScreen::kRows; ++r) {
      screen += std::string(machine.screen().row(r)) + "\n";
    }
    cursor = machine.screen().cursor;
  }
  EXPECT_TRUE(worker.output == redirected);
  EXPECT_GT(redirected.size(), 30000u * 4);
  ASSERT_FALSE(worker.batches.empty());
  const Batch& last = worker.batches.back();
  std::string shown;
  for (int r = 0; r < TextScreen::kRows; ++r) shown += row(last, r) + "\n";
  EXPECT_EQ(shown, screen);
  EXPECT_EQ(last.cursor.row, cursor.row);
  EXPECT_EQ(last.cursor.column, cursor.column);
}

TEST_F(WebHostTest, AFileTheBrowserCannotReadEndsTheScan) {
  std::string file;
  for (int i = 0; i < 10000; ++i) file += "0001 0002\r\n";
  worker.file = file + "0009 0009\r\n";
  worker.fails_from = 65536;  // the second piece
  EXPECT_EQ(run("c", "c", 65536), 0);
  EXPECT_EQ(worker.output.find(kReport), std::string::npos);
  EXPECT_EQ(worker.output.substr(worker.output.size() - 8), "0001    ");
}

}  // namespace
}  // namespace quorvel::host
