// The whole scan on a fresh in-memory machine, with a display or without
// one.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/memory/memory_machine.h"
#include "runtime/process_frame.h"
#include "scanner/scan_driver.h"

namespace quorvel::testing {

enum class Screen { kShown, kNone };

struct MachineSetup {
  std::size_t read_ahead = 0;     // the read-ahead's piece
  std::size_t output_window = 0;  // 0 for none
  Screen display = Screen::kShown;
  unsigned threads = 0;  // for the scan in pieces, of split_piece bytes
  std::size_t split_piece = 1024 * 1024;
};

// The machine's setup; a read-ahead of none reads pieces of one byte.
inline host::MemoryMachine::Setup machine_setup(const MachineSetup& setup) {
  return {.piece = setup.read_ahead > 0 ? setup.read_ahead : 1,
          .output_window = setup.output_window,
          .display = setup.display == Screen::kShown,
          .threads = setup.threads,
          .split_piece = setup.split_piece};
}

// Runs the whole scan on `machine`, started with the command tail `tail`
// (which the caller keeps alive), as the process entry would, and gives
// the exit code it ended with: -1 if run_scan came back, which it never
// should.
inline int whole_scan(host::MemoryMachine& machine,
                      std::string_view tail = {}) {
  runtime::start_process(machine, tail);
  try {
    scanner::run_scan();
  } catch (const host::ProcessEnded& ended) {
    return ended.code;
  }
  return -1;
}

// What standard output receives from a scan of `files` with `tail`, or a
// note of how the scan went wrong.
inline std::string scan_output(const std::map<std::string, std::string>& files,
                               std::string_view tail,
                               const MachineSetup& setup) {
  host::MemoryMachine machine(machine_setup(setup));
  for (const auto& [name, contents] : files) machine.add_file(name, contents);
  const std::string kept_tail(tail);
  const int code = whole_scan(machine, kept_tail);
  if (code == -1) return "run_scan returned";
  if (code != 0) return "exit code " + std::to_string(code);
  if (machine.open_handles() != 0) return "a file left open";
  return machine.output();
}

// Every report in a scan's output, in order. Where a display shows the
// output, the progress values a later write covers at once may be left
// out, but these are all there.
inline std::vector<std::string> reports_of(const std::string& output) {
  static const std::string kPrefix = "Quorvel located in sector ";
  std::vector<std::string> reports;
  for (std::size_t at = output.find(kPrefix); at != std::string::npos;
       at = output.find(kPrefix, at + 1)) {
    reports.push_back(output.substr(at, output.find("\r\n", at) - at));
  }
  return reports;
}

}  // namespace quorvel::testing
