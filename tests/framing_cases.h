// How the capture's lines are framed, case by case: the lines a read of
// each capture gives, with ErrorStatus and the file position after each.
// Every host the run-time reads through runs them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel::testing {

struct Line {
  std::string text;
  std::uint16_t error;  // ErrorStatus after read_line
  long position;        // file position after read_line
  bool operator==(const Line&) const = default;
};

inline void PrintTo(const Line& l, std::ostream* os) {
  *os << ::testing::PrintToString(l.text) << " error " << l.error << " at "
      << l.position;
}

struct FramingCase {
  const char* name;
  std::string contents;
  std::vector<Line> lines;
};

// The listing names each case; its bytes would say nothing there.
inline void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

inline auto framing_cases() {
  using namespace std::string_literals;
  const std::string k255(255, 'a');
  const std::string k600(600, 'b');
  return ::testing::ValuesIn(std::vector<FramingCase>{
      {"CrLf", "0001 0002\r\nabc\r\n", {{"0001 0002", 0, 11}, {"abc", 0, 16}}},
      {"CrAlone", "ab\rcd\r", {{"ab", 0, 3}, {"cd", 62, 6}}},
      {"LoneLfIsData", "ab\ncd\n", {{"ab\ncd\n", 62, 6}}},
      {"CrCrLf", "ab\r\r\n", {{"ab", 0, 3}, {"", 0, 5}}},
      {"LastLineWithoutEnd",
       "0001 0002\r\n0042 0042",
       {{"0001 0002", 0, 11}, {"0042 0042", 62, 20}}},
      {"EndMarkFirst",
       "\x1a"
       "0001 0001\r\n",
       {}},
      {"EndMarkInLine",
       "ab\x1a"
       "cd\r\n",
       {{"ab", 62, 2}}},
      {"EndMarkAfterCr",
       "ab\r\x1a"
       "cd",
       {{"ab", 62, 3}}},
      {"BlankLine", "\r\n", {{"", 0, 2}}},
      {"OneByte", "x", {{"x", 62, 1}}},
      {"NulAndHighBytes", "\0\xff\x80\r\n"s, {{"\0\xff\x80"s, 0, 5}}},
      {"LongLineOverChunks", k600 + "\r\nz", {{k600, 0, 602}, {"z", 62, 603}}},
      {"CrLfSplitAcrossChunks",
       k255 + "\r\nz\r\n",
       {{k255, 0, 257}, {"z", 0, 260}}},
      {"Empty", "", {}}});
}

}  // namespace quorvel::testing
