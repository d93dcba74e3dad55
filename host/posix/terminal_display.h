// Standard output's display on a terminal: bytes of text are shown one
// cell each (see TerminalGlyphs), and the cursor is placed with the
// terminal's own controls, gathered with the text. Elsewhere nothing shows
// the output, and cursor placement adds nothing to the stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/common/display.h"
#include "host/posix/terminal_glyphs.h"

namespace quorvel::host {

class TerminalDisplay final : public Display {
 public:
  // On a terminal when `terminal`.
  explicit TerminalDisplay(bool terminal);

  bool shows_output() const override { return glyphs_.has_value(); }
  bool takes_writes() const override { return glyphs_.has_value(); }
  Transfer show(Output& output, const std::uint8_t* bytes,
                std::uint16_t count) override;
  Cursor cursor(Output& /*output*/) override { return cursor_; }
  void set_cursor(Output& output, Cursor position) override;

 private:
  void show_byte(Output& output, std::uint8_t byte);

  std::optional<TerminalGlyphs> glyphs_;
  Cursor cursor_;
  bool after_cr_ = false;
};

}  // namespace quorvel::host
