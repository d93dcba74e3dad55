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

// Input window sizes a test runs on: none (every read and move a call into
// the machine), one byte, a window that ends inside a record or right after
// its CR, a chunk, and a large read-ahead.
inline auto window_sizes() {
  return ::testing::Values<std::size_t>(0, 1, 10, 11, 256, 65536);
}
inline std::string window_name(std::size_t size) {
  return size == 0 ? "NoWindow" : "Window" + std::to_string(size);
}

}  // namespace quorvel::testing
