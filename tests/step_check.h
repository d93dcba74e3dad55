// The scan's loop with the step that takes the lines at hand, against the
// same loop line by line, on fresh in-memory machines with a display or
// without one, compared after every call.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "host/memory/memory_machine.h"
#include "runtime/console_output.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"
#include "scan_modes.h"
#include "scanner/scan_loop.h"

namespace quorvel::testing {

// What the scan's loop leaves that a later call, the user or a reader of
// the output could tell apart: the values, the run-time's state, the file
// position, and the screen and its cursor, or where nothing shows the
// output, the bytes written and the kept cursor.
struct LoopState {
  std::string line, first, second;
  std::uint16_t error = 0;
  host::Handle current = 0;
  bool left_unread = false;
  long position = 0;
  std::uint32_t free = 0;  // the string space's room once reclaimed
  std::uint8_t row = 0, column = 0;
  std::string shown;
  bool operator==(const LoopState&) const = default;
};

inline void PrintTo(const LoopState& s, std::ostream* os) {
  *os << "line " << ::testing::PrintToString(s.line) << ", fields "
      << ::testing::PrintToString(s.first) << " "
      << ::testing::PrintToString(s.second) << ", error " << s.error
      << ", handle " << s.current << ", left unread " << s.left_unread
      << ", at " << s.position << ", free " << s.free << ", cursor "
      << int{s.row} << "," << int{s.column} << ", shown "
      << ::testing::PrintToString(s.shown);
}

inline LoopState loop_state(host::MemoryMachine& machine,
                            const scanner::ScanValues& values) {
  using namespace runtime;
  LoopState state{std::string(values.current_line.view()),
                  std::string(values.first_field.view()),
                  std::string(values.second_field.view()),
                  ErrorStatus,
                  CurrentHandle,
                  runtime::detail::left_unread == ChannelTable[0],
                  machine.position(ChannelTable[0]),
                  string_space().free_when_reclaimed(),
                  0,
                  0,
                  {}};
  static_cast<host::SystemHost&>(machine).output().flush();
  const host::Cursor cursor = machine.cursor(0);
  state.row = cursor.row;
  state.column = cursor.column;
  if (machine.keeps_cursor()) {
    state.shown = machine.output();
  } else {
    for (int row = 0; row < host::TextScreen::kRows; ++row) {
      state.shown += machine.screen().row(row);
      state.shown += '\n';
    }
  }
  return state;
}

struct LoopCheck {
  // Lines scan_line went through when it went alone, and that the step
  // took when it went with the step.
  std::size_t lines = 0;
  std::size_t taken = 0;
};

// The scan's loop over `capture` on channel 1 of a machine of `setup`,
// beside a value of `held` bytes kept throughout (as the capture's name
// is): first with scan_line alone, then with the step before each of its
// calls but the first `lines_first`. After every call the state must be
// what scan_line alone left after as many lines. Non-fatal failures name
// `what`.
inline LoopCheck check_step_against_lines(const std::string& capture,
                                          const MachineSetup& setup,
                                          std::size_t held = 0,
                                          std::size_t lines_first = 0,
                                          const std::string& what = "") {
  using namespace runtime;
  std::vector<LoopState> by_line;  // after 0, 1, 2 ... lines
  LoopState at_end;                // after the end test that ends it
  LoopCheck check;
  for (const bool step : {false, true}) {
    host::MemoryMachine machine(machine_setup(setup));
    machine.add_file("capture.txt", capture);
    start_process(machine, "");
    {
      const String kept(std::string(held, 'h'));
      scanner::ScanValues values;
      open_for_input(String("capture.txt"), 1, kDefaultRecordLength,
                     kModeInput);
      std::size_t lines = 0;
      if (!step) by_line.push_back(loop_state(machine, values));
      for (;;) {
        if (step && lines >= lines_first) {
          const std::size_t taken = scanner::scan_lines_at_hand(values);
          if (taken > 0) {
            lines += taken;
            check.taken += taken;
            if (lines > check.lines) {
              ADD_FAILURE() << what << ": the step took " << lines
                            << " lines of " << check.lines;
              break;
            }
            EXPECT_EQ(loop_state(machine, values), by_line[lines])
                << what << ": after the step, " << lines << " lines in";
          }
        }
        if (!scanner::scan_line(values)) {
          if (!step) {
            at_end = loop_state(machine, values);
          } else {
            EXPECT_EQ(loop_state(machine, values), at_end)
                << what << ": at the end";
          }
          break;
        }
        ++lines;
        if (!step) {
          by_line.push_back(loop_state(machine, values));
        } else if (lines <= check.lines) {
          EXPECT_EQ(loop_state(machine, values), by_line[lines])
              << what << ": after scan_line, " << lines << " lines in";
        }
      }
      if (!step) check.lines = lines;
      if (step) {
        EXPECT_EQ(lines, check.lines) << what;
        EXPECT_EQ(machine.lines_taken(), check.taken) << what;
      }
    }
    close_all();
  }
  return check;
}

}  // namespace quorvel::testing
