// The PC's text display the in-memory machine and the web host show
// standard output on.
#include "host/common/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace quorvel::host {
namespace {

// The console's rules a byte at a time, written apart from TextScreen's
// runs, as the reference they must match.
struct ByteByByte {
  std::array<std::string, TextScreen::kRows> rows;
  Cursor cursor;

  ByteByByte() { rows.fill(std::string(TextScreen::kColumns, ' ')); }
  void next_row() {
    if (cursor.row + 1 < TextScreen::kRows) {
      ++cursor.row;
      return;
    }
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    rows.back().assign(TextScreen::kColumns, ' ');
  }
  void put(std::uint8_t byte) {
    if (byte == '\r') {
      cursor.column = 0;
      return;
    }
    if (byte == '\n') {
      next_row();
      return;
    }
    if (cursor.column >= TextScreen::kColumns) {  // placed past the row's end
      cursor.column = 0;
      next_row();
    }
    if (cursor.row >= TextScreen::kRows) cursor.row = TextScreen::kRows - 1;
    rows[cursor.row][cursor.column] = static_cast<char>(byte);
    if (++cursor.column >= TextScreen::kColumns) {
      cursor.column = 0;
      next_row();
    }
  }
};

TEST(TextScreenTest, ARunOfBytesLandsAsByteAfterByte) {
  // Rows that wrap, CR, lone LF, scrolling, and a cursor placed past the
  // row's end or below the screen.
  const std::string texts[] = {
      "abc",
      std::string(200, 'x') + "\r\n" + std::string(79, 'y') + "z\nq",
      std::string(30 * 81, 'w'),
      "12\n4 12\n4\r\n",
      "\r\r\n\n\n" + std::string(5, '\0') + "\xff",
  };
  const Cursor starts[] = {{0, 0}, {3, 77}, {24, 79}, {24, 80}, {30, 200}};
  for (const std::string& text : texts) {
    for (const Cursor start : starts) {
      ByteByByte reference;
      TextScreen one_by_one;
      TextScreen at_once;
      reference.cursor = one_by_one.cursor = at_once.cursor = start;
      const auto* const bytes =
          reinterpret_cast<const std::uint8_t*>(text.data());
      for (std::size_t i = 0; i < text.size(); ++i) {
        reference.put(bytes[i]);
        one_by_one.put(bytes + i, 1);
      }
      at_once.put(bytes, text.size());
      for (int r = 0; r < TextScreen::kRows; ++r) {
        ASSERT_EQ(at_once.row(r), reference.rows[r]) << "row " << r;
        ASSERT_EQ(one_by_one.row(r), reference.rows[r]) << "row " << r;
      }
      for (const TextScreen* screen : {&at_once, &one_by_one}) {
        EXPECT_EQ(screen->cursor.row, reference.cursor.row);
        EXPECT_EQ(screen->cursor.column, reference.cursor.column);
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::host
