#include "host/posix/terminal_display.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/common/code_page_437.h"

namespace quorvel::host {

namespace {
// True when the user's locale encodes text as UTF-8.
bool locale_is_utf8() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 =
        codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 ||
                               std::strcmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, "C");
    return utf8;
  }
  // The locale named is not installed: go by its name, as the terminal does.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::strstr(value, "UTF-8") != nullptr ||
           std::strstr(value, "utf8") != nullptr ||
           std::strstr(value, "UTF8") != nullptr ||
           std::strstr(value, "utf-8") != nullptr;
  }
  return false;
}

void append(Output& output, std::string_view bytes) {
  output.append(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                bytes.size());
}
}  // namespace

TerminalDisplay::TerminalDisplay(bool terminal) : terminal_(terminal) {
  if (!terminal_) return;
  const bool utf8 = locale_is_utf8();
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
      g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
      g.length = 3;
    }
  }
}

std::string_view TerminalDisplay::shown(std::uint8_t byte) {
  std::string_view cell;
  if (byte == '\r') {
    cell = "\r";
    cursor_.column = 0;
  } else if (byte == '\n') {
    // A line feed goes one row down and keeps the column; after a CR the
    // terminal's own newline does that, elsewhere the index control does.
    cell = after_cr_ ? "\n"
                     : "\x1b"
                       "D";
    ++cursor_.row;
  } else {
    cell = {glyphs_[byte].bytes, glyphs_[byte].length};
    ++cursor_.column;
  }
  after_cr_ = byte == '\r';
  return cell;
}

Transfer TerminalDisplay::show(Output& output, const std::uint8_t* bytes,
                               std::uint16_t count) {
  // Gathered here a few hundred at a time: one call of the output part for
  // each, not one a byte.
  char cells[512];
  std::size_t gathered = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::string_view cell = shown(bytes[i]);
    if (gathered + cell.size() > sizeof cells) {
      append(output, {cells, gathered});
      gathered = 0;
    }
    std::memcpy(cells + gathered, cell.data(), cell.size());
    gathered += cell.size();
  }
  append(output, {cells, gathered});
  return output.outcome(count);
}

void TerminalDisplay::set_cursor(Output& output, Cursor position) {
  char sequence[16];
  if (position.row != cursor_.row) {
    const int rows = position.row - cursor_.row;
    const int n = std::snprintf(sequence, sizeof sequence, "\x1b[%d%c",
                                rows > 0 ? rows : -rows, rows > 0 ? 'B' : 'A');
    append(output, {sequence, static_cast<std::size_t>(n)});
  }
  append(output, "\r");
  if (position.column > 0) {
    const int n =
        std::snprintf(sequence, sizeof sequence, "\x1b[%dC", position.column);
    append(output, {sequence, static_cast<std::size_t>(n)});
  }
  cursor_ = position;
  after_cr_ = position.column == 0;
}

}  // namespace quorvel::host
