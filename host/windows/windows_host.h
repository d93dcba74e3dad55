// The host of the program under Windows: Windows file handles read ahead in
// 64 KiB pieces, standard output gathered in 64 KiB, the console's cursor.
// Its seams are built first and outlive it; the console's ending events
// watch its output while it lives.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "host/common/file_system.h"
#include "host/common/system_host.h"
#include "host/windows/console_display.h"
#include "host/windows/windows_sink.h"

namespace quorvel::host {

// Files as Windows handles, opened read only and shared every way, so that
// a capture still being written (or renamed) can be scanned.
class WindowsFileSystem final : public FileSystem {
 public:
  explicit WindowsFileSystem(WindowsSink& sink) : sink_(sink) {}
  Opening open(std::string_view name) override;

 private:
  WindowsSink& sink_;
};

// A wide name ended by a NUL, in memory of its own.
using WideName = std::unique_ptr<wchar_t[]>;

// The name of a file, given as UTF-8, as the wide name that opens it: names
// whose full path is too long for the system's ordinary rules get the
// long-path form. Null when there is no memory for it.
WideName wide_name_to_open(std::string_view name);

struct WindowsSeams {
  WindowsSeams();
  WindowsSink sink;
  ConsoleDisplay display{sink};
  WindowsFileSystem files{sink};
};

class WindowsHost final : private WindowsSeams, public SystemHost {
 public:
  static constexpr std::size_t kPieceSize = 64 * 1024;
  WindowsHost()
      : SystemHost({files, sink, display}, sink.buffer(), kPieceSize,
                   sink.failure()) {
    sink.end_on_events(output());
  }
  ~WindowsHost() { sink.stop_ending_on_events(); }
};

}  // namespace quorvel::host
