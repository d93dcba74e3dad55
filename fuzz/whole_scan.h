// Runs the whole program's scan on an in-memory machine, as the process
// entry would, and gives the exit code it ended with.
#pragma once

#include "host/memory/memory_machine.h"
#include "runtime/process_frame.h"
#include "scanner/scan_driver.h"

namespace quorvel::fuzz {

inline int whole_scan(host::MemoryMachine& machine) {
  runtime::start_process(machine, "");
  try {
    scanner::run_scan();
  } catch (const host::ProcessEnded& ended) {
    return ended.code;
  }
  return -1;  // run_scan came back, which it never should
}

}  // namespace quorvel::fuzz
