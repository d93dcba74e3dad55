// Runs the whole program's scan on an in-memory machine, as the process
// entry would, and gives the exit code it ended with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/memory/memory_machine.h"
#include "runtime/process_frame.h"
#include "scanner/scan_driver.h"

namespace quorvel::fuzz {

// The machine's read-ahead piece and output window, in bytes, chosen by one
// byte of the fuzz input: 0 for no output window (and one-byte pieces), 1
// to EFh for that many bytes, F0h and above for 256 bytes doubled that
// many times, up to 64 KiB.
inline host::MemoryMachine::Setup setup_of(std::uint8_t choice) {
  std::size_t size = choice;
  if (choice >= 0xF0) {
    size = std::size_t{256} << (choice - 0xF0);
    if (size > 65536) size = 65536;
  }
  return {.piece = size > 0 ? size : 1, .output_window = size};
}

// `tail` is the command tail, empty for the default name.
inline int whole_scan(host::MemoryMachine& machine,
                      std::string_view tail = {}) {
  runtime::start_process(machine, tail);
  try {
    scanner::run_scan();
  } catch (const host::ProcessEnded& ended) {
    return ended.code;
  }
  return -1;  // run_scan came back, which it never should
}

}  // namespace quorvel::fuzz
