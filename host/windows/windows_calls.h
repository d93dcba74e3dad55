// The system calls the Windows seams make for files and standard output, as
// a table: a test may put its own function in any entry, to fail a call or
// cut it short inside the process, on the production seams themselves.
#pragma once

#include <windows.h>

namespace quorvel::host {

struct WindowsCalls {
  decltype(&::CreateFileW) create_file = ::CreateFileW;
  decltype(&::ReadFile) read_file = ::ReadFile;
  decltype(&::WriteFile) write_file = ::WriteFile;
  decltype(&::SetFilePointerEx) set_file_pointer = ::SetFilePointerEx;
  decltype(&::CloseHandle) close_handle = ::CloseHandle;
};

// The table the seams call through; the system's own calls but in tests.
// Not constinit: an imported function's address is known only once loaded.
inline WindowsCalls windows_calls;

}  // namespace quorvel::host
