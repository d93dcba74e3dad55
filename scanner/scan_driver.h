// The scan: banner, choice of the capture file, one pass over its lines
// with a progress value for every record and a report for every match,
// then the erase of the last progress value and the end of the process.
#pragma once

namespace quorvel::scanner {

// Entered once after start-up; ends the process and never returns.
[[noreturn]] void run_scan();

}  // namespace quorvel::scanner
