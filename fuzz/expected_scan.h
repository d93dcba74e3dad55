// What a scan of `capture` sends to a redirected standard output, worked
// out straight from the capture format: lines end at CR (an LF right after
// it belongs to the line end), a ^Z ends the data, a 9-byte line is a
// record. Written apart from the run-time on purpose, as a check on it.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::fuzz {

inline std::string expected_scan(std::string_view capture) {
  std::string out =
      "\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n";
  const std::string_view data = capture.substr(0, capture.find('\x1a'));
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t cr = data.find('\r', at);
    const std::string_view line = data.substr(
        at, cr == std::string_view::npos ? std::string_view::npos : cr - at);
    at = cr == std::string_view::npos ? data.size() : cr + 1;
    if (at < data.size() && cr != std::string_view::npos && data[at] == '\n')
      ++at;
    // Lines too long for the line reader can never be records either.
    if (line.size() != 9) continue;
    out += line.substr(0, 4);
    if (line.substr(0, 4) == line.substr(5, 4)) {
      out += "Quorvel located in sector ";
      out += line.substr(0, 4);
      out += "\r\n";
    }
  }
  out += "    ";
  return out;
}

}  // namespace quorvel::fuzz
