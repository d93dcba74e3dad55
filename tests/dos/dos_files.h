// What the DOS build's test helpers need of DOS besides the program's own
// host: the words of their command tail, and files to create and write.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/dos/interrupts.h"
#include "host/dos/program_segment_prefix.h"

namespace quorvel::testing::dos {

using host::pc::call_dos;
using host::pc::offset_of;
using host::pc::Registers;

// The next blank-separated word of `rest`, which moves past it.
inline std::string_view next_word(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  std::string_view::size_type end = 0;
  while (end < rest.size() && rest[end] != ' ') ++end;
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// A name as DOS takes it, ended by a NUL.
struct Name {
  explicit Name(std::string_view word) {
    std::string_view::size_type n = 0;
    for (; n < word.size() && n + 1 < sizeof text; ++n) text[n] = word[n];
    text[n] = '\0';
  }
  char text[80];
};

[[noreturn]] inline void end_with(std::uint8_t code) {
  Registers r{.ax = static_cast<std::uint16_t>(0x4C00 | code)};
  call_dos(r);
  __builtin_unreachable();
}

// A new file (or an old one emptied), or the end of the helper with exit
// code 1 when DOS refuses it.
inline std::uint16_t create_file(const Name& name) {
  Registers r{.ax = 0x3C00, .cx = 0, .dx = offset_of(name.text)};
  if (call_dos(r)) end_with(1);
  return r.ax;
}

inline void write_file(std::uint16_t handle, const void* bytes,
                       std::uint16_t count) {
  Registers r{.ax = 0x4000, .bx = handle, .cx = count, .dx = offset_of(bytes)};
  if (call_dos(r) || r.ax != count) end_with(1);
}

inline void close_file(std::uint16_t handle) {
  Registers r{.ax = 0x3E00, .bx = handle};
  call_dos(r);
}

// `value` in decimal at `to`; gives the number of digits.
inline std::uint16_t put_decimal(char* to, std::uint16_t value) {
  char digits[5];
  std::uint16_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::uint16_t i = 0; i < n; ++i) to[i] = digits[n - 1 - i];
  return n;
}

inline std::uint16_t parse_decimal(std::string_view word) {
  std::uint16_t value = 0;
  for (char c : word)
    value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
  return value;
}

}  // namespace quorvel::testing::dos
