// The host of the program under Windows: Windows file handles read ahead in
// 64 KiB pieces, standard output gathered in 64 KiB, the console's cursor.
// Its seams are built first and outlive it; the console's ending events
// watch its output while it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/common/display.h"
#include "host/common/file_system.h"
#include "host/common/system_host.h"
#include "host/windows/windows_sink.h"

namespace quorvel::host {

// Standard output's display on a Windows console: every byte but CR and LF
// takes one cell and shows its code page 437 glyph, so no byte acts as a
// control; the cursor is the console's own. The cells gather as UTF-16 in
// the output part's buffer, which the sink writes through WriteConsoleW.
class ConsoleDisplay final : public Display {
 public:
  explicit ConsoleDisplay(WindowsSink& sink) : sink_(sink) {}

  bool shows_output() const override { return sink_.is_console(); }
  bool takes_writes() const override { return sink_.is_console(); }
  Transfer show(Output& output, const std::uint8_t* bytes,
                std::uint16_t count) override;
  Cursor cursor(Output& output) override;
  void set_cursor(Output& output, Cursor position) override;

 private:
  void lone_line_feed(Output& output);
  // Reads the console's cursor, all gathered cells written first.
  bool read_console_cursor(Output& output);

  WindowsSink& sink_;
  bool after_cr_ = false;
  // The console's last answer, while nothing was written since: its cursor,
  // and the row reported for it (counted from the window's top).
  bool answer_holds_ = false;
  short console_column_ = 0;
  short console_row_ = 0;
  std::uint8_t reported_row_ = 0;
};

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
