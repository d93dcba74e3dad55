// A 25-row by 80-column text display as the PC's console shows text: one
// cell a byte, and a cursor that CR, LF, the end of a row and the bottom row
// move as the console does. Cells hold the bytes as written; how a byte is
// drawn is the viewer's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host.h"

namespace quorvel::host {

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  TextScreen();
  // Shows `byte` at the cursor: CR to column 0, LF to the next row, any
  // other byte in the cell and one column on, wrapping at the row's end;
  // moving down from the bottom row scrolls the screen up.
  void put(std::uint8_t byte);
  // The same for `count` bytes in turn; a run within a row is one copy.
  void put(const std::uint8_t* bytes, std::size_t count);
  std::string row(int index) const;
  Cursor cursor;

 private:
  void next_row();
  std::array<std::array<char, kColumns>, kRows> cells_;
};

}  // namespace quorvel::host
