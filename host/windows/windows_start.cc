// Where Windows starts the program: the Windows host, and the words after
// the program's name as the command tail.
#include <string>

#include "host/windows/windows_host.h"
#include "runtime/run_program.h"

// The words as the C run-time splits the command line, in UTF-16, joined
// by single blanks as on Linux. The program's String holds the tail as
// UTF-8, which the host turns back into UTF-16 to open the file.
int wmain(int argc, wchar_t** argv) {
  static quorvel::host::WindowsHost host;
  std::wstring words;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) words += L' ';
    words += argv[i];
  }
  static const std::string tail = quorvel::host::utf8_of(words);
  quorvel::run_program(host, tail);
}
