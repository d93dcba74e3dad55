// Standard output's display on a Windows console: every byte but CR and LF
// takes one cell and shows its code page 437 glyph, so no byte acts as a
// control; the cursor is the console's own. The cells gather as UTF-16 in
// the output part's buffer, which the sink writes through WriteConsoleW.
#pragma once

#include <cstdint>

#include "host/common/display.h"
#include "host/windows/windows_sink.h"

namespace quorvel::host {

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

}  // namespace quorvel::host
