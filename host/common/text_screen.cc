/*
 * Keeps a grid of characters and moves a public cursor through it as bytes arrive. The run form of
 * put copies plain text in bulk and leaves control bytes or a misplaced cursor to the single-byte
 * form.
 */
#include "host/common/text_screen.h"

#include <algorithm>

namespace quorvel::host {

TextScreen::TextScreen() {
  for (auto& r : cells_) r.fill(' ');
}

void TextScreen::next_row() {
  if (cursor.row + 1 < kRows) {
    ++cursor.row;
    return;
  }
  // Overlapping rows copy correctly front to back, as each lands above its source; the cursor's
  // row stays put.
  std::copy(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(' ');
}

void TextScreen::put(std::uint8_t byte) {
  if (byte == '\r') {
    cursor.column = 0;
  } else if (byte == '\n') {
    next_row();
  } else {
    if (cursor.column >= kColumns) {  // placed past the row's end
      cursor.column = 0;
      next_row();
    }
    // next_row leaves a row set past the bottom unchanged, so it is clamped before indexing.
    if (cursor.row >= kRows) cursor.row = kRows - 1;
    cells_[cursor.row][cursor.column] = static_cast<char>(byte);
    if (++cursor.column >= kColumns) {
      cursor.column = 0;
      next_row();
    }
  }
}

void TextScreen::put(const std::uint8_t* bytes, std::size_t count) {
  const std::uint8_t* const end = bytes + count;
  while (bytes != end) {
    if (*bytes == '\r' || *bytes == '\n' || cursor.column >= kColumns ||
        cursor.row >= kRows) {
      put(*bytes++);
      continue;
    }
    // Room is 1 to 80 here: at column 75, ten plain bytes copy five, wrap, then copy five more.
    const std::size_t room = kColumns - cursor.column;
    std::size_t n = 0;
    while (n < room && bytes + n != end && bytes[n] != '\r' &&
           bytes[n] != '\n') {
      ++n;
    }
    std::copy(bytes, bytes + n, cells_[cursor.row].begin() + cursor.column);
    bytes += n;
    cursor.column = static_cast<std::uint8_t>(cursor.column + n);
    if (cursor.column >= kColumns) {
      cursor.column = 0;
      next_row();
    }
  }
}

std::string TextScreen::row(int index) const {
  return std::string(cells_[index].begin(), cells_[index].end());
}

}  // namespace quorvel::host
