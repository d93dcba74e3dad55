// How a byte written to a terminal is shown: as the glyph the old PC
// display showed for it (code page 437), so that no byte can act as a
// control or escape sequence and every byte takes exactly one cell.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvel::host {

class TerminalGlyphs {
 public:
  // UTF-8 glyphs when `utf8`, otherwise '?' for every byte outside 20h-7Eh.
  explicit TerminalGlyphs(bool utf8);
  std::string_view of(std::uint8_t byte) const {
    return {glyphs_[byte].bytes, glyphs_[byte].length};
  }

 private:
  struct Glyph {
    char bytes[4];
    std::uint8_t length;
  };
  std::array<Glyph, 256> glyphs_;
};

// True when the user's locale encodes text as UTF-8.
bool locale_is_utf8();

}  // namespace quorvel::host
