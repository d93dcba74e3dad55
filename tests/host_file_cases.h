// Captures that every host's own file tests read through the real system:
// each host writes them its own way and opens them, and these give what
// it must read back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "failing_allocator.h"
#include "runtime/console_output.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"

namespace quorvel::testing {

// Many read-ahead pieces long.
inline std::string long_capture() {
  std::string data;
  for (int i = 0; i < 50000; ++i)
    data += std::to_string(1000 + i % 9000) + " x\r\n";
  return data;
}

// Two captures, each longer than a read-ahead piece, to be read in turn.
inline std::pair<std::string, std::string> two_captures() {
  std::string first, second;
  for (int i = 0; i < 20000; ++i) {
    first += std::to_string(1000 + i % 9000) + " a\r\n";
    second += std::to_string(2000 + i % 7000) + " bb\r\n";
  }
  return {first, second};
}

// Every line of `channel`, each followed by CR LF.
inline std::string all_lines_of(std::uint16_t channel) {
  using namespace quorvel::runtime;
  std::string lines;
  while (at_end(channel) == kFalse)
    lines += std::string(read_line(channel).view()) + "\r\n";
  return lines;
}

// The lines of channels 1 and 2, read switching between them at every
// line, each followed by CR LF.
inline std::pair<std::string, std::string> lines_read_in_turn() {
  using namespace quorvel::runtime;
  std::string first, second;
  for (int turns = 0;
       turns <= 20000 && (at_end(1) == kFalse || at_end(2) == kFalse);
       ++turns) {
    if (at_end(1) == kFalse) first += std::string(read_line(1).view()) + "\r\n";
    if (at_end(2) == kFalse)
      second += std::string(read_line(2).view()) + "\r\n";
  }
  return {first, second};
}

// What a host with faults in its seams' calls gives for the capture
// kSeamCapture: the lines read (each followed by '|'), and the first
// failure any call of the reading and printing of every line recorded (62
// when nothing failed, as the last line has no line end).
inline const std::string kSeamCapture = "0001 0001\r\n0002 0003\r\nlast";
inline const std::string kSeamLines = "0001 0001|0002 0003|last|";
inline const std::string kSeamPrinted = "0001 00010002 0003last";
struct SeamRun {
  std::string lines;
  std::uint16_t first_error = 0;
};
// Started on `host`, reads every line of `name` and prints each, then
// writes out what was gathered.
template <class SomeHost>
SeamRun read_and_print_every_line(SomeHost& host, const std::string& name) {
  using namespace quorvel::runtime;
  SeamRun run;
  const auto note = [&run] {
    if (run.first_error == 0) run.first_error = ErrorStatus;
  };
  start_process(host, "");
  open_for_input(String(name), 1, kDefaultRecordLength, kModeInput);
  note();
  while (at_end(1) == kFalse) {
    note();
    const String line = read_line(1);
    note();
    run.lines += std::string(line.view()) + "|";
    print_text(line.view());
    note();
  }
  note();
  host.output().flush();
  return run;
}

// Opens `name` on channel 1 with every allocation of the opening failing in
// turn (sweep_failing_allocations): each refusal must leave the channel
// closed and the process's open handles, as `open_handles()` counts them,
// as they were; then, with its memory, the opening must give `code`.
template <class Count>
void expect_refused_then(const std::string& name, std::uint16_t code,
                         Count open_handles) {
  using namespace quorvel::runtime;
  const auto handles = open_handles();
  const Sweep sweep = sweep_failing_allocations(
      [&] {
        open_for_input(String(name), 1, kDefaultRecordLength, kModeInput);
        return ErrorStatus;
      },
      [&] {
        EXPECT_EQ(ChannelTable[0], 0) << name;
        EXPECT_EQ(open_handles(), handles) << name;
      });
  EXPECT_EQ(sweep.last, code) << name;
  EXPECT_GT(sweep.refused, 0) << name;
  close_all();
  EXPECT_EQ(open_handles(), handles) << name;
}

}  // namespace quorvel::testing
