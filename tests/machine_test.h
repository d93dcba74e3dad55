// A fixture that starts the run-time on a fresh in-memory machine.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "host/memory/memory_machine.h"
#include "runtime/process_frame.h"

namespace quorvel::testing {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { start(""); }
  void start(std::string_view tail) { runtime::start_process(machine, tail); }

  host::MemoryMachine machine;
};

}  // namespace quorvel::testing
