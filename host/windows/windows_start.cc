// Where Windows starts the program: the Windows host, and the words after
// the program's name as the command tail.
#include <cwchar>
#include <string_view>

#include "host/common/allocation.h"
#include "host/host.h"
#include "host/windows/windows_host.h"

// The words as the C run-time splits the command line, in UTF-16, joined
// by single blanks as on Linux. The program's String holds the tail as
// UTF-8, which the host turns back into UTF-16 to open the file. With no
// memory for the tail, the program ends at once with exit code 0, having
// written nothing, as on Linux.
int wmain(int argc, wchar_t** argv) {
  static quorvel::host::WindowsHost host;
  std::size_t size = 0;
  for (int i = 1; i < argc; ++i) size += std::wcslen(argv[i]) + 1;
  const auto words = quorvel::host::make_array_or_null<wchar_t>(size + 1);
  if (!words) host.end_process(0);
  wchar_t* at = words.get();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) *at++ = L' ';
    const std::size_t n = std::wcslen(argv[i]);
    std::wmemcpy(at, argv[i], n);
    at += n;
  }
  static const quorvel::host::Utf8Text tail =
      quorvel::host::utf8_of(std::wstring_view(
          words.get(), static_cast<std::size_t>(at - words.get())));
  if (tail.failed()) host.end_process(0);
  quorvel::run_program(host, tail.view());
}
