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
// byte of the fuzz input: 0 for none, 1 to EFh for that many bytes, F0h and
// above for 256 bytes doubled that many times, up to 64 KiB.
inline std::size_t window_size(std::uint8_t choice) {
  if (choice < 0xF0) return choice;
  const std::size_t size = std::size_t{256} << (choice - 0xF0);
  return size < 65536 ? size : 65536;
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
