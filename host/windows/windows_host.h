// The machine the program runs on under Windows: the host made of Windows
// file handles for files, read ahead in 64 KiB pieces, standard output
// gathered in 64 KiB and the console's cursor. Its seams are built first
// and outlive it; the console's ending events watch its output for as long
// as it lives.
#pragma once

#include "host/common/system_host.h"
#include "host/windows/console_display.h"
#include "host/windows/windows_file_system.h"
#include "host/windows/windows_sink.h"

namespace quorvel::host {

struct WindowsSeams {
  WindowsSeams();
  WindowsSink sink;
  ConsoleDisplay display{sink};
  WindowsFileSystem files;
};

class WindowsHost final : private WindowsSeams, public SystemHost {
 public:
  static constexpr std::size_t kPieceSize = 64 * 1024;
  WindowsHost();
  ~WindowsHost() { sink.stop_ending_on_events(); }
};

}  // namespace quorvel::host
