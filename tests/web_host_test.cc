// The web host on a worker of the test's own: the picked file served from
// a string, the output and the batches kept, and a clock the test moves.
#include "host/web/web_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
  double now_ms() override { return now; }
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
  // 17 pieces and the read that finds the end: 1.8 s, a batch each 250 ms
  // or so, and the last.
  EXPECT_GE(worker.batches.size(), 6u);
  EXPECT_LE(worker.batches.size(), 10u);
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

TEST_F(WebHostTest, AFileTheBrowserCannotReadEndsTheScan) {
  std::string file;
  for (int i = 0; i < 10000; ++i) file += "0001 0002\r\n";
  worker.file = file + "0009 0009\r\n";
  worker.fails_from = 65536;  // the second piece
  EXPECT_EQ(run("c", "c", 65536), 0);
  EXPECT_EQ(worker.output.find(kReport), std::string::npos);
  EXPECT_EQ(worker.output.substr(worker.output.size() - 8), "0001    ");
}

TEST(TextScreenTest, ARunOfBytesLandsAsByteAfterByte) {
  // Rows that wrap, CR, lone LF, scrolling, and a cursor placed past the
  // row's end or below the screen.
  const std::string texts[] = {
      "abc",
      std::string(200, 'x') + "\r\n" + std::string(79, 'y') + "z\nq",
      std::string(30 * 81, 'w'),
      "12\n4 12\n4\r\n",
      "\r\r\n\n\n" + std::string(5, '\0') + "\xff",
  };
  const Cursor starts[] = {{0, 0}, {3, 77}, {24, 79}, {24, 80}, {30, 200}};
  for (const std::string& text : texts) {
    for (const Cursor start : starts) {
      TextScreen one_by_one;
      TextScreen at_once;
      one_by_one.cursor = at_once.cursor = start;
      for (const char c : text) one_by_one.put(static_cast<std::uint8_t>(c));
      at_once.put(reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size());
      for (int r = 0; r < TextScreen::kRows; ++r) {
        ASSERT_EQ(at_once.row(r), one_by_one.row(r)) << "row " << r;
      }
      EXPECT_EQ(at_once.cursor.row, one_by_one.cursor.row);
      EXPECT_EQ(at_once.cursor.column, one_by_one.cursor.column);
    }
  }
}

}  // namespace
}  // namespace quorvel::host
