// The PC's text display the in-memory machine and the web host show
// standard output on.
#include "host/common/text_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quorvel::host {
namespace {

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
      TextScreen one_by_one;
      TextScreen at_once;
      one_by_one.cursor = at_once.cursor = start;
      for (const char c : text) one_by_one.put(static_cast<std::uint8_t>(c));
      at_once.put(reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size());
      for (int r = 0; r < TextScreen::kRows; ++r) {
        ASSERT_EQ(at_once.row(r), one_by_one.row(r)) << "row " << r;
      }
      EXPECT_EQ(at_once.cursor.row, one_by_one.cursor.row);
      EXPECT_EQ(at_once.cursor.column, one_by_one.cursor.column);
    }
  }
}

}  // namespace
}  // namespace quorvel::host
