// DOS's step that takes the lines at hand, natively: the scan's loop built
// as for DOS (no output window), on the DOS host over calls that keep a
// capture in memory and show standard output on a TextScreen, once line by
// line and once with the step before each line, compared after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/common/text_screen.h"
#include "host/dos/one_piece_host.h"
#include "runtime/console_output.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"
#include "scanner/scan_loop.h"

namespace quorvel::host {
namespace {

struct Ended {
  std::uint8_t code;
};

// DOS's calls on one file, CAPTURE.TXT, and on standard output, the
// console or a file.
struct ScreenDos {
  static inline std::string file;
  static inline std::size_t at = 0;
  static inline bool console = true;
  static inline TextScreen screen;
  static inline std::string written;  // every byte to standard output

  static void reset(std::string capture, bool on_console) {
    file = std::move(capture);
    at = 0;
    console = on_console;
    screen = TextScreen();
    written.clear();
  }
  static Opened open(const char*) { return {0, 5}; }
  static bool reads_nothing(Handle) { return false; }
  static bool shows_on_console(Handle handle) {
    return console && handle == kStandardOutput;
  }
  static std::uint16_t close(Handle) { return 0; }
  static Transfer read(Handle, std::uint8_t* dest, std::uint16_t count) {
    const std::size_t n = std::min<std::size_t>(count, file.size() - at);
    std::memcpy(dest, file.data() + at, n);
    at += n;
    return {0, static_cast<std::uint16_t>(n)};
  }
  static Transfer write(Handle handle, const std::uint8_t* bytes,
                        std::uint16_t count) {
    if (handle == kStandardOutput) {
      written.append(reinterpret_cast<const char*>(bytes), count);
      if (console) screen.put(bytes, count);
    }
    return {0, count};
  }
  static std::uint16_t move(Handle, std::int32_t offset) {
    at = static_cast<std::size_t>(static_cast<std::int64_t>(at) + offset);
    return 0;
  }
  [[noreturn]] static void terminate(std::uint8_t code) { throw Ended{code}; }
  static std::uint8_t active_page() { return 0; }
  static Cursor cursor(std::uint8_t) { return screen.cursor; }
  static void set_cursor(std::uint8_t, Cursor position) {
    screen.cursor = position;
  }
};

using ScreenHost = OnePieceHost<ScreenDos>;

// What a later call or the user could tell apart.
struct State {
  std::string line, first, second;
  std::uint16_t error = 0;
  Handle current = 0;
  std::size_t position = 0;
  std::string shown;  // the screen and cursor, or every byte written
  bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os) {
  *os << "line " << ::testing::PrintToString(s.line) << ", fields "
      << ::testing::PrintToString(s.first) << " "
      << ::testing::PrintToString(s.second) << ", error " << s.error
      << ", handle " << s.current << ", at " << s.position << ", shown "
      << ::testing::PrintToString(s.shown);
}

State state_of(ScreenHost& host, const scanner::ScanValues& values) {
  using namespace runtime;
  State s{std::string(values.current_line.view()),
          std::string(values.first_field.view()),
          std::string(values.second_field.view()),
          ErrorStatus,
          CurrentHandle,
          ScreenDos::at - host.look(ChannelTable[0]).size(),
          {}};
  if (ScreenDos::console) {
    for (int row = 0; row < TextScreen::kRows; ++row) {
      s.shown += ScreenDos::screen.row(row);
      s.shown += '\n';
    }
    s.shown += std::to_string(ScreenDos::screen.cursor.row) + "," +
               std::to_string(ScreenDos::screen.cursor.column);
  } else {
    s.shown = ScreenDos::written;
  }
  return s;
}

// The loop over `capture`, line by line and then with the step; gives how
// many lines the step took.
std::size_t check_step(const std::string& capture, bool console) {
  using namespace runtime;
  std::vector<State> by_line;  // after 0, 1, 2 ... lines
  std::size_t taken = 0;
  for (const bool step : {false, true}) {
    ScreenDos::reset(capture, console);
    ScreenHost host;
    start_process(host, "");
    {
      scanner::ScanValues values;
      open_for_input(String("CAPTURE.TXT"), 1, kDefaultRecordLength,
                     kModeInput);
      std::size_t lines = 0;
      if (!step) by_line.push_back(state_of(host, values));
      for (;;) {
        if (step) {
          const std::size_t n = scanner::scan_lines_at_hand(values);
          if (n > 0) {
            lines += n;
            taken += n;
            if (lines >= by_line.size()) {
              ADD_FAILURE() << "the step took " << lines << " lines of "
                            << by_line.size() - 1;
              break;
            }
            EXPECT_EQ(state_of(host, values), by_line[lines])
                << "after the step, " << lines << " lines in";
          }
        }
        if (!scanner::scan_line(values)) break;
        ++lines;
        if (!step) {
          by_line.push_back(state_of(host, values));
        } else if (lines < by_line.size()) {
          EXPECT_EQ(state_of(host, values), by_line[lines])
              << "after scan_line, " << lines << " lines in";
        }
      }
      if (step) {
        EXPECT_EQ(lines + 1, by_line.size());
      }
    }
    close_all();
  }
  return taken;
}

std::string records(int count, int match_every) {
  std::string capture;
  unsigned s = 7;
  for (int i = 0; i < count; ++i) {
    s = s * 1103515245u + 12345u;
    const std::string a = std::to_string(1000 + (s >> 16) % 9000);
    if (i % 997 == 5) capture += "-- a note --\r\n";
    capture += a + " " + (i % match_every == 0 ? a : "0000") + "\r\n";
  }
  return capture;
}

// Every byte at each place of a field, a match one in 3, with long lines
// and a last line with no CR.
std::string every_byte() {
  std::string capture;
  for (int place = 0; place < 4; ++place) {
    for (int b = 0; b < 256; ++b) {
      std::string field = "abcd";
      field[place] = static_cast<char>(b);
      capture += field + " " + (b % 3 ? "zzzz" : field) + "\r\n";
      if (b % 50 == 0) capture += std::string(300, 'x') + "\r\n";
    }
  }
  return capture + "0001 0002\r\n0008 0008";
}

TEST(DosStepTest, TheConsoleShowsWhatLineByLineShows) {
  for (const auto& capture :
       {records(3000, 9), records(3000, 1000), every_byte()}) {
    EXPECT_GT(check_step(capture, true), 0u);
  }
}

TEST(DosStepTest, RedirectedOutputKeepsEveryByte) {
  EXPECT_EQ(check_step(records(2000, 9), false), 0u);
}

// After an ESC the console may be inside an escape sequence, which the
// next bytes go to: the step takes no more lines.
TEST(DosStepTest, NoLinesAreTakenOnceAnEscapeWasWritten) {
  const std::string capture = "0001 0002\r\n\x1b[1m 0000\r\n" + records(500, 9);
  EXPECT_EQ(check_step(capture, true), 0u);
  // Without the ESC, the step takes them.
  EXPECT_GT(check_step("0001 0002\r\nx[1m 0000\r\n" + records(500, 9), true),
            400u);
}

// The BIOS's controls and ESC end the step's run and go line by line. The
// first line is read line by line, as nothing is at hand before it.
TEST(DosStepTest, TheBiosControlsEndTheRun) {
  for (const char control : {'\a', '\b', '\t', '\n', '\x1b', 'x'}) {
    const std::string capture = std::string("0001 0002\r\n00") + control +
                                "0 0000\r\n0003 0004\r\n0005 0006\r\n";
    const std::size_t taken = control == 'x' ? 3 : control == '\x1b' ? 0 : 2;
    EXPECT_EQ(check_step(capture, true), taken) << int{control};
  }
}

}  // namespace
}  // namespace quorvel::host
