// quorvel: scans a capture file for records whose two fields are equal.
#include <string>

#include "host/linux/linux_host.h"
#include "runtime/process_frame.h"
#include "scanner/scan_driver.h"

namespace {
// The words after the program's name, joined by single blanks, stand for
// the text typed after the name: `quorvel capture 2.txt` and
// `quorvel "capture 2.txt"` name the same file.
std::string command_tail_of(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}
}  // namespace

int main(int argc, char** argv) {
  static quorvel::host::LinuxHost host;
  quorvel::runtime::start_process(host, command_tail_of(argc, argv));
  quorvel::scanner::run_scan();
}
