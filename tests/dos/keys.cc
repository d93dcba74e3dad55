// KEYS.COM, a test helper of the DOS build: puts the keystrokes its command
// tail spells (after the blank that starts it) into the BIOS's keyboard
// buffer, as if they were typed, for the next program that reads the
// keyboard: '!' stands for Enter, '~' for ^Z, any other byte for itself.
// The buffer holds 15; exit code 1 when it is full.
#include <cstdint>

#include "tests/dos/dos_files.h"

namespace {
using namespace quorvel::testing::dos;

constexpr std::uint8_t kEnterScanCode = 0x1C;

// INT 16h 05h: true when the BIOS took the key (scan code and character).
bool type_key(std::uint8_t scan_code, std::uint8_t character) {
  std::uint16_t ax = 0x0500;
  const auto cx = static_cast<std::uint16_t>(scan_code << 8 | character);
  asm volatile("int $0x16" : "+a"(ax) : "c"(cx) : "memory", "cc");
  return (ax & 0xFF) == 0;
}
}  // namespace

extern "C" [[noreturn, gnu::used]] void start_program() {
  std::string_view keys = program_segment_prefix.command_tail();
  if (!keys.empty()) keys.remove_prefix(1);
  for (const char key : keys) {
    const bool typed = key == '!' ? type_key(kEnterScanCode, '\r')
                       : key == '~'
                           ? type_key(0, 0x1A)
                           : type_key(0, static_cast<std::uint8_t>(key));
    if (!typed) end_with(1);
  }
  end_with(0);
}
