// quorvel: scans a capture file for records whose two fields are equal.
//
// The program's entry, the same on every platform: the platform's own
// start-up (host/<platform>/) makes its host and calls it once.
#include "runtime/process_frame.h"
#include "runtime/run_program.h"
#include "scanner/scan_driver.h"

namespace quorvel {

void run_program(host::Host& host, std::string_view command_tail) {
  runtime::start_process(host, command_tail);
  scanner::run_scan();
}

}  // namespace quorvel
