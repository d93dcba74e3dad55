// The machine a fuzz input chooses, for the whole program's scan on it
// (tests/scan_modes.h's whole_scan).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/memory/memory_machine.h"
#include "tests/scan_modes.h"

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

// The scan tests' own runner of the whole scan.
using testing::whole_scan;

}  // namespace quorvel::fuzz
