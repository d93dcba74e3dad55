// Where Windows starts the program: the Windows host, and the words after
// the program's name as the command tail.
#include <windows.h>

#include <string_view>

#include "host/common/allocation.h"
#include "host/windows/windows_host.h"
#include "runtime/run_program.h"

// The words as the C run-time splits the command line, in UTF-16, joined
// by single blanks as on Linux. The program's String holds the tail as
// UTF-8, which the host turns back into UTF-16 to open the file. With no
// memory for the tail, the program ends at once with exit code 0, having
// written nothing, as on Linux.
int wmain(int argc, wchar_t** argv) {
  static quorvel::host::WindowsHost host;
  std::size_t joined = 0;
  const auto words = quorvel::host::joined_words(argc, argv, joined);
  if (!words) host.end_process(0);
  const int length = static_cast<int>(joined);
  // No words, and the call fails: 0 too.
  const int utf8_size = WideCharToMultiByte(CP_UTF8, 0, words.get(), length,
                                            nullptr, 0, nullptr, nullptr);
  static const auto tail = quorvel::host::make_array_or_null<char>(
      static_cast<std::size_t>(utf8_size) + 1);
  if (!tail) host.end_process(0);
  WideCharToMultiByte(CP_UTF8, 0, words.get(), length, tail.get(), utf8_size,
                      nullptr, nullptr);
  quorvel::run_program(
      host, std::string_view(tail.get(), static_cast<std::size_t>(utf8_size)));
}
