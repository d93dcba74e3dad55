// The scan in pieces against the line-by-line scan, on the in-memory
// machine: random captures cut at random piece edges, down to pieces of one
// byte, on real threads, must give the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <tuple>

#include "host/memory/memory_machine.h"
#include "runtime/process_frame.h"
#include "scanner/scan_driver.h"
#include "scanner/scan_loop.h"
#include "scanner/scan_pieces.h"

namespace quorvel::scanner {
namespace {

using host::MemoryMachine;

struct Scan {
  std::string output;  // or how the scan went wrong
  int split_runs = 0;
  std::size_t largest_read_at = 0;  // the pieces' largest read
  int looks = 0;                    // for a gone reader
};

// The scan of `capture` named by `tail` (blanks after the name are part of
// it, as the machine finds the file under the whole tail).
Scan scan(const std::string& capture, const std::string& tail,
          MemoryMachine::Setup setup,
          const std::function<void(std::string&)>& sized = nullptr) {
  MemoryMachine machine(setup);
  machine.add_file(tail, capture);
  machine.sized = sized;
  runtime::start_process(machine, tail);
  Scan done;
  try {
    run_scan();
    done.output = "run_scan returned";
  } catch (const host::ProcessEnded& ended) {
    done.output = ended.code != 0 ? "exit code " + std::to_string(ended.code)
                  : machine.open_handles() != 0 ? "a file left open"
                                                : machine.output();
  }
  done.split_runs = machine.split_runs();
  done.largest_read_at = machine.largest_read_at();
  done.looks = machine.looks();
  return done;
}

MemoryMachine::Setup line_by_line() {
  return {.piece = 65536, .output_window = 65536, .display = false};
}
MemoryMachine::Setup in_pieces(unsigned threads, std::size_t piece,
                               std::size_t read_ahead = 65536,
                               std::size_t window = 65536,
                               std::size_t part = 0) {
  return {.piece = read_ahead,
          .output_window = window,
          .display = false,
          .threads = threads,
          .split_piece = piece,
          .split_part = part};
}

// A piece's read: its bytes, with the bytes before and after it.
std::size_t read_of(std::size_t bytes) {
  return bytes + host::PieceScanner::kBefore + RecordPieces().after();
}

// A capture of records (fields of any byte but CR and ^Z, some equal),
// other lines of any length, some across many pieces and some too long for
// the string space, CR, CR LF and lone LF line ends, and now and then a ^Z
// or a last line without a line end.
std::string random_capture(std::mt19937& random, std::size_t size) {
  const auto below = [&](unsigned n) { return random() % n; };
  const auto byte = [&] {
    for (;;) {
      const char c = static_cast<char>(below(256));
      if (c != '\r' && c != '\x1a') return c;
    }
  };
  const bool digits = below(2) == 0;
  std::string s;
  while (s.size() < size) {
    const unsigned kind = below(100);
    if (kind < 60) {
      std::string a, b;
      for (int i = 0; i < 4; ++i)
        a += digits ? static_cast<char>('0' + below(3)) : byte();
      b = below(3) == 0 ? a : std::string();
      for (int i = 0; b.size() < 4; ++i)
        b += digits ? static_cast<char>('0' + below(3)) : byte();
      s += a + (below(10) == 0 ? byte() : ' ') + b;
    } else if (kind < 97) {
      for (unsigned n = below(24); n > 0; --n) s += byte();
    } else {
      for (unsigned n = below(2) == 0 ? 40000 : below(3000); n > 0; --n)
        s += below(50) == 0 ? '\n' : byte();
    }
    const unsigned end = below(20);
    s += end < 14 ? "\r\n" : end < 18 ? "\r" : end < 19 ? "\n" : "\r\r\n";
  }
  if (below(4) == 0) s.insert(below(static_cast<unsigned>(s.size())), "\x1a");
  if (below(3) == 0) s.resize(below(static_cast<unsigned>(s.size()) + 1));
  return s;
}

TEST(PiecesTest, RandomCapturesAtRandomPieceEdgesGiveTheLineByLineBytes) {
  std::mt19937 random(35);
  const std::size_t pieces[] = {1, 2, 3, 9, 10, 11, 12, 13, 64, 257, 4096};
  for (int round = 0; round < 300; ++round) {
    const std::string capture =
        random_capture(random, random() % 3 == 0 ? 60000 : random() % 4000);
    const std::string expected =
        scan(capture, "capture.txt", line_by_line()).output;
    const std::size_t piece = random() % 2 == 0
                                  ? pieces[random() % std::size(pieces)]
                                  : 1 + random() % 5000;
    const unsigned threads = 2 + random() % 15;
    const std::size_t read_ahead =
        random() % 2 == 0 ? 65536 : 1 + random() % 300;
    const std::size_t window = random() % 4 == 0 ? 0 : 65536;
    // Read whole, or in parts of any size up to the piece's.
    const std::size_t part = random() % 3 == 0 ? 0 : 1 + random() % piece;
    const Scan split =
        scan(capture, "capture.txt",
             in_pieces(threads, piece, read_ahead, window, part));
    ASSERT_EQ(split.output, expected)
        << "round " << round << ", pieces of " << piece << " read in parts of "
        << part << ", " << threads << " threads";
    EXPECT_EQ(split.split_runs, capture.empty() ? 0 : 1);
    if (split.split_runs != 0) {
      EXPECT_LE(split.largest_read_at, read_of(part == 0 ? piece : part));
    }
  }
}

// Every edge of a few captures that hold what a piece's edge can cut: a CR
// at a piece's end with its LF at the next one's start, a CR before a ^Z,
// a record that ends the data without a line end, lone LFs, empty lines.
TEST(PiecesTest, EveryPieceSizeOnCapturesOfEdges) {
  const std::string captures[] = {
      "0001 0001\r\n0002 0002\r0003 0003\r\n\r\n\r0004 0004",
      "0001 0001\r\n\n0002 0002\r\n0003\n0003\r\r\n0004 0004\r\n",
      "0001 0001\r\n0002 0002\r\x1a"
      "0003 0003\r\n",
      "0001 0001\r\n0002 0002\x1a\r\n0003 0003\r\n",
      "0001 0001\r\n0002 0002\r\n\x1a",
      "x0001 0001\r\n0002 0002\r\n" + std::string(100, 'y') + "\x1a" +
          "\r\n0003 0003\r\n",
      "0001 0001\r\n" + std::string(100, 'y') + "\r\n0002 0002\r",
      "\x1a"
      "0001 0001\r\n",
      "\r\n\r\n\r\n0001 0001",
      "0001 0001\r\n" + std::string(30, 'y'),
      "0001 0001\r\n" + std::string(30, 'y') + "\r",
      std::string(30, 'y') + "\r\n0001 0001\r\n" + std::string(30, 'y'),
  };
  for (const std::string& capture : captures) {
    const std::string expected =
        scan(capture, "capture.txt", line_by_line()).output;
    for (std::size_t piece = 1; piece <= capture.size() + 1; ++piece) {
      for (unsigned threads : {2u, 3u, 16u}) {
        // Each piece read whole, or in parts of 1 or 10 bytes.
        for (std::size_t part : {0u, 1u, 10u}) {
          if (part >= piece) continue;
          const Scan split =
              scan(capture, "capture.txt",
                   in_pieces(threads, piece, 65536, 65536, part));
          ASSERT_EQ(split.output, expected)
              << "pieces of " << piece << " in parts of " << part << ", "
              << threads << " threads, in "
              << ::testing::PrintToString(capture);
          EXPECT_EQ(split.split_runs, 1);
          EXPECT_LE(split.largest_read_at, read_of(part == 0 ? piece : part));
        }
      }
    }
  }
}

// A name that leaves the string space too little room for a record would
// cut fields, which only the line-by-line scan tells: from some length on
// the pieces are left out, and at every length the bytes are the same.
TEST(PiecesTest, LongNamesGiveTheLineByLineBytes) {
  std::mt19937 random(3);
  const std::string capture = random_capture(random, 20000);
  int split = 0;
  int not_split = 0;
  for (std::size_t length = 32000; length <= 32768; length += 8) {
    std::string tail = "capture.txt";
    tail.resize(length, ' ');
    const std::string expected = scan(capture, tail, line_by_line()).output;
    const Scan pieces = scan(capture, tail, in_pieces(4, 97));
    ASSERT_EQ(pieces.output, expected) << "a name of " << length << " bytes";
    (pieces.split_runs != 0 ? split : not_split) += 1;
  }
  EXPECT_GT(split, 0);
  EXPECT_GT(not_split, 0);
}

// The size taken at the start is where the pieces end: bytes a file grows
// by are read line by line, as the reads at its end would find them, and a
// file cut short ends at the first short read.
TEST(PiecesTest, AFileThatGrowsOrShrinksGivesTheLineByLineBytes) {
  std::mt19937 random(30);
  for (int round = 0; round < 60; ++round) {
    const std::string capture = random_capture(random, 3000);
    const std::size_t cut = random() % (capture.size() + 1);
    const std::string more = random_capture(random, 200);
    const bool grows = round % 2 == 0;
    const std::string final_bytes =
        grows ? capture + more : capture.substr(0, cut);
    const std::string expected =
        scan(final_bytes, "capture.txt", line_by_line()).output;
    const std::size_t piece = 1 + random() % 400;
    const std::size_t part = random() % 2 == 0 ? 0 : 1 + random() % piece;
    const Scan split =
        scan(capture, "capture.txt", in_pieces(3, piece, 65536, 65536, part),
             [&](std::string& contents) { contents = final_bytes; });
    ASSERT_EQ(split.output, expected) << "round " << round << ", pieces of "
                                      << piece << " in parts of " << part;
  }
}

// A last line still open when the size is taken, long or short, and what
// the file grows by after it.
TEST(PiecesTest, ALastLineThatGrowsGivesTheLineByLineBytes) {
  const std::string starts[] = {"0001 0001\r\n" + std::string(40, 'y'),
                                "0001 0001\r\n" + std::string(40, 'y') + "\r",
                                "0001 0001\r\n0002",
                                "0001 0001\r\n0002 0002",
                                "0001 0001\r\n0002 0002\r",
                                std::string(40, 'y')};
  const std::string growths[] = {"",
                                 "\n",
                                 "\n0003 0003\r\n",
                                 "yy\r\n",
                                 " 0002\r\n0004 0004",
                                 "\x1a"
                                 "0005 0005\r\n"};
  for (const std::string& start : starts) {
    for (const std::string& growth : growths) {
      const std::string grown = start + growth;
      const std::string expected =
          scan(grown, "capture.txt", line_by_line()).output;
      for (std::size_t piece : {1u, 7u, 10u, 11u, 64u}) {
        const Scan split =
            scan(start, "capture.txt", in_pieces(3, piece),
                 [&](std::string& contents) { contents = grown; });
        ASSERT_EQ(split.output, expected)
            << ::testing::PrintToString(start) << " grown by "
            << ::testing::PrintToString(growth) << ", pieces of " << piece;
        EXPECT_EQ(split.split_runs, 1);
      }
    }
  }
}

// Threads refused (one core), or memory for not even one piece: the line-
// by-line scan, with the same bytes.
TEST(PiecesTest, RefusedThreadsOrMemoryFallBackToTheLineByLineScan) {
  std::mt19937 random(31);
  const std::string capture = random_capture(random, 5000);
  const std::string expected =
      scan(capture, "capture.txt", line_by_line()).output;
  const Scan one = scan(capture, "capture.txt", in_pieces(1, 100));
  EXPECT_EQ(one.output, expected);
  EXPECT_EQ(one.split_runs, 0);
  MemoryMachine::Setup small = in_pieces(4, 100);
  small.split_budget = 100;
  const Scan no_room = scan(capture, "capture.txt", small);
  EXPECT_EQ(no_room.output, expected);
  EXPECT_EQ(no_room.split_runs, 0);
  small.split_budget = 12000;  // one piece in flight at a time
  const Scan one_slot = scan(capture, "capture.txt", small);
  EXPECT_EQ(one_slot.output, expected);
  EXPECT_EQ(one_slot.split_runs, 1);
}

TEST(PiecesTest, OutputLooksForItsReaderAfterEveryPiece) {
  // 110 pieces, read as a file that cannot wait is: each is followed by
  // the output's look for a gone reader, as a read ahead is at every 16th.
  std::string capture;
  for (int i = 0; i < 1000; ++i) capture += "0001 0002\r\n";
  const Scan split = scan(capture, "capture.txt", in_pieces(2, 100));
  EXPECT_EQ(split.split_runs, 1);
  EXPECT_GE(split.looks, 110);
  EXPECT_LT(scan(capture, "capture.txt", line_by_line()).looks, 10);
}

// The step takes only lines whose ends, the byte after the CR included,
// lie before the end it is given, whatever lies past it: here a CR as the
// last byte of a block that ends there, an LF after it and a record.
TEST(PiecesTest, TheStepTakesNoLineWhoseEndLiesPastItsEnd) {
  for (std::size_t size : {64u, 127u, 128u, 129u, 192u, 256u}) {
    std::string bytes(size - 1, 'y');
    bytes += "\r\n0002 0002\r\n";
    std::uint8_t out[256];
    const auto* const begin =
        reinterpret_cast<const std::uint8_t*>(bytes.data());
    const PieceLines taken =
        take_piece_lines(begin, begin + size, out, out + sizeof out);
    EXPECT_EQ(taken.at, begin) << size;
    EXPECT_EQ(taken.out, out) << size;
    // With the LF inside, the line is taken, and the record after it not.
    const PieceLines with_lf =
        take_piece_lines(begin, begin + size + 1, out, out + sizeof out);
    EXPECT_EQ(with_lf.at, begin + size + 1) << size;
    EXPECT_EQ(with_lf.out, out) << size;
  }
}

}  // namespace
}  // namespace quorvel::scanner
