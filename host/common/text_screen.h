// A 25-row by 80-column text display as the PC's console shows text: one
// cell a byte, and a cursor that CR, LF, the end of a row and the bottom row
// move as the console does. Cells hold the bytes as written; how a byte is
// drawn is the viewer's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace quorvel::host {

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  TextScreen() {
    for (auto& r : cells_) r.fill(' ');
  }

  // Shows `count` bytes at the cursor, each in turn: CR to column 0, LF to
  // the next row, any other byte in the cell and one column on, wrapping at
  // the row's end; moving down from the bottom row scrolls the screen up. A
  // run within a row is one copy.
  void put(const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t* const end = bytes + count;
    while (bytes != end) {
      if (*bytes == '\r' || *bytes == '\n') {
        const std::uint8_t control = *bytes++;
        if (control == '\r') {
          cursor.column = 0;
        } else {
          next_row();
        }
        continue;
      }
      wrap();  // placed past the row's end
      if (cursor.row >= kRows) cursor.row = kRows - 1;
      const std::size_t room = kColumns - cursor.column;
      std::size_t n = 1;
      while (n < room && bytes + n != end && bytes[n] != '\r' &&
             bytes[n] != '\n') {
        ++n;
      }
      std::copy(bytes, bytes + n, cells_[cursor.row].begin() + cursor.column);
      bytes += n;
      cursor.column = static_cast<std::uint8_t>(cursor.column + n);
      wrap();
    }
  }

  // The row's cells, where they lie: nothing is copied or allocated.
  std::string_view row(int index) const {
    return {cells_[index].data(), cells_[index].size()};
  }

  Cursor cursor;

 private:
  void next_row() {
    if (cursor.row + 1 < kRows) {
      ++cursor.row;
      return;
    }
    std::copy(cells_.begin() + 1, cells_.end(), cells_.begin());
    cells_.back().fill(' ');
  }

  // From the row's end to the start of the next row.
  void wrap() {
    if (cursor.column < kColumns) return;
    cursor.column = 0;
    next_row();
  }

  std::array<std::array<char, kColumns>, kRows> cells_;
};

}  // namespace quorvel::host
