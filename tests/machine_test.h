// A fixture that starts the run-time on a fresh in-memory machine.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "host/memory/memory_machine.h"
#include "runtime/process_frame.h"

namespace quorvel::testing {

class MachineTest : public ::testing::Test {
 protected:
  explicit MachineTest(host::MemoryMachine::Setup setup = {})
      : machine(setup) {}
  void SetUp() override { start(""); }
  // The frame reads the tail where it lies, so the test keeps a copy.
  void start(std::string_view tail) {
    tail_.assign(tail);
    runtime::start_process(machine, tail_);
  }

  host::MemoryMachine machine;

 private:
  std::string tail_;
};

// Read-ahead pieces a test runs on: one byte, a piece that ends inside a
// record or right after its CR, a chunk, and the read-ahead of the Linux
// and Windows hosts.
inline auto read_ahead_pieces() {
  return ::testing::Values<std::size_t>(1, 10, 11, 256, 65536);
}
inline std::string read_ahead_name(std::size_t piece) {
  return "Piece" + std::to_string(piece);
}

}  // namespace quorvel::testing
