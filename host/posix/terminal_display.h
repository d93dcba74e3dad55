// Standard output's display on a terminal: each byte of text is shown as
// the glyph the old PC display showed for it (code page 437, in UTF-8 where
// the locale is, else '?' outside 20h-7Eh), so that no byte can act as a
// control and every byte takes exactly one cell; the cursor is placed with
// the terminal's own controls, gathered with the text. Elsewhere nothing
// shows the output, and cursor placement adds nothing to the stream.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/common/display.h"

namespace quorvel::host {

class TerminalDisplay final : public Display {
 public:
  explicit TerminalDisplay(bool terminal);

  bool shows_output() const override { return terminal_; }
  bool takes_writes() const override { return terminal_; }
  Transfer show(Output& output, const std::uint8_t* bytes,
                std::uint16_t count) override;
  Cursor cursor(Output& /*output*/) override { return cursor_; }
  void set_cursor(Output& output, Cursor position) override;

 private:
  // The bytes that show `byte` on the terminal; moves the cursor past it.
  std::string_view shown(std::uint8_t byte);

  // A byte's glyph, in UTF-8: every glyph lies below U+10000.
  struct Glyph {
    char bytes[3];
    std::uint8_t length;
  };

  const bool terminal_;
  Glyph glyphs_[256] = {};
  Cursor cursor_;
  bool after_cr_ = false;
};

}  // namespace quorvel::host
