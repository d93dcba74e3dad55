/*
 * Works out once, for all 256 byte values, the bytes that show each on a terminal, so that a later
 * lookup only returns a view into the table. The locale test answers what the constructor's
 * argument asks.
 */
#include "host/posix/terminal_glyphs.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "host/common/code_page_437.h"

namespace quorvel::host {

TerminalGlyphs::TerminalGlyphs(bool utf8) {
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[b];
    const char32_t c = code_page_437_glyph(static_cast<std::uint8_t>(b));
    if (!utf8) {
      g.bytes[0] = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
      g.length = 1;
    } else if (c < 0x80) {
      g.bytes[0] = static_cast<char>(c);
      g.length = 1;
    } else if (c < 0x800) {
      g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
      g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
      g.length = 2;
    } else {
      // Three bytes reach up to U+FFFF: U+2588, for example, becomes E2 96 88.
      g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
      g.length = 3;
    }
  }
}

bool locale_is_utf8() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 =
        codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 ||
                               std::strcmp(codeset, "utf8") == 0);
    // The comparison is done by now, as this call may overwrite the string codeset points to.
    std::setlocale(LC_CTYPE, "C");
    return utf8;
  }
  // The locale named is not installed: go by its name, as the terminal does.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset; the first one with a value decides alone, so LC_ALL=C
    // wins over a UTF-8 LANG.
    if (value == nullptr || *value == '\0') continue;
    return std::strstr(value, "UTF-8") != nullptr ||
           std::strstr(value, "utf8") != nullptr ||
           std::strstr(value, "UTF8") != nullptr ||
           std::strstr(value, "utf-8") != nullptr;
  }
  return false;
}

}  // namespace quorvel::host
