#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/common/code_page_437.h"
#include "host/posix/posix_host.h"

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
    for (const char* spelling : {"UTF-8", "UTF8", "utf-8", "utf8"}) {
      if (std::strstr(value, spelling) != nullptr) return true;
    }
    return false;
  }
  return false;
}

void append(Output& output, std::string_view bytes) {
  output.append(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                bytes.size());
}

// The control `format` makes of the count `n`.
void append_control(Output& output, const char* format, int n) {
  char sequence[16];
  const int length = std::snprintf(sequence, sizeof sequence, format, n);
  append(output, {sequence, static_cast<std::size_t>(length)});
}
}  // namespace

TerminalDisplay::TerminalDisplay(bool terminal) : terminal_(terminal) {
  if (!terminal_) return;
  const bool utf8 = locale_is_utf8();
  constexpr std::uint8_t kLead[] = {0x00, 0xC0, 0xE0};
  for (int b = 0; b < 256; ++b) {
    // Outside UTF-8 all but 20h-7Eh, their own glyphs, show as '?'.
    const char32_t c = utf8 || (b >= 0x20 && b < 0x7F)
                           ? code_page_437_glyph(static_cast<std::uint8_t>(b))
                           : U'?';
    // The lead byte, then 6 bits in each byte that follows it.
    const int tail = c < 0x80 ? 0 : c < 0x800 ? 1 : 2;
    Glyph& glyph = glyphs_[b];
    glyph.bytes[0] = static_cast<char>(kLead[tail] | (c >> (6 * tail)));
    for (int i = 1; i <= tail; ++i) {
      glyph.bytes[i] =
          static_cast<char>(0x80 | ((c >> (6 * (tail - i))) & 0x3F));
    }
    glyph.length = static_cast<std::uint8_t>(tail + 1);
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
    cell = after_cr_ ? "\n" : "\033D";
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
  const int rows = position.row - cursor_.row;
  if (rows > 0) append_control(output, "\033[%dB", rows);
  if (rows < 0) append_control(output, "\033[%dA", -rows);
  append(output, "\r");
  if (position.column > 0) append_control(output, "\033[%dC", position.column);
  cursor_ = position;
  after_cr_ = position.column == 0;
}

}  // namespace quorvel::host
