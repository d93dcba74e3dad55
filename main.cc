// quorvel: scans a capture file for records whose two fields are equal.
#include <string>

#include "runtime/process_frame.h"
#include "scanner/scan_driver.h"

// The one place that chooses the platform's host.
#ifdef _WIN32
#include "host/windows/windows_host.h"
#else
#include "host/linux/linux_host.h"
#endif

namespace {
// The words after the program's name, joined by single blanks, stand for
// the text typed after the name: `quorvel capture 2.txt` and
// `quorvel "capture 2.txt"` name the same file.
template <typename Char>
std::basic_string<Char> command_tail_of(int argc, Char** argv) {
  std::basic_string<Char> tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += Char{' '};
    tail += argv[i];
  }
  return tail;
}

[[noreturn]] void run(quorvel::host::Host& host, const std::string& tail) {
  quorvel::runtime::start_process(host, tail);
  quorvel::scanner::run_scan();
}
}  // namespace

#ifdef _WIN32
// The words as the C run-time splits the command line, in UTF-16; the
// program's String holds the tail as UTF-8, which the host turns back into
// UTF-16 to open the file.
int wmain(int argc, wchar_t** argv) {
  static quorvel::host::WindowsHost host;
  run(host, quorvel::host::utf8_of(command_tail_of(argc, argv)));
}
#else
int main(int argc, char** argv) {
  static quorvel::host::LinuxHost host;
  run(host, command_tail_of(argc, argv));
}
#endif
