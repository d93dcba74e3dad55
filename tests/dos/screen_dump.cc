// SCREEN.COM, a test helper of the DOS build: writes what the text display
// shows into the file its command tail names: the 25 rows of 80 cells of
// the active page's video memory (the colour text modes' at B800h), the
// characters only, each row ended by CR LF, then the cursor as the BIOS
// gives it (INT 10h 03h), "row column", 0-based, ended by CR LF.
#include <cstdint>

#include "host/dos/interrupts.h"
#include "tests/dos/dos_files.h"

namespace {
using namespace quorvel::testing::dos;
using quorvel::host::pc::call_video_bios;
using quorvel::host::pc::high_byte;
using quorvel::host::pc::low_byte;

constexpr std::uint16_t kTextVideoMemory = 0xB800;
constexpr std::uint16_t kPageBytes = 0x1000;  // 80x25 cells of 2 bytes
constexpr int kRows = 25;
constexpr int kColumns = 80;

// The cells' bytes of one page: a character and its attribute each.
void read_page(std::uint8_t page, std::uint8_t* to) {
  std::uint32_t from = page * kPageBytes;
  std::uint32_t n = kRows * kColumns * 2;
  const std::uint16_t segment = kTextVideoMemory;
  asm volatile("pushw %%ds\n\tmov %w3, %%ds\n\trep movsb\n\tpopw %%ds"
               : "+D"(to), "+S"(from), "+c"(n)
               : "r"(segment)
               : "memory");
}
}  // namespace

extern "C" [[noreturn, gnu::used]] void start_program() {
  std::string_view tail = program_segment_prefix.command_tail();
  const Name name(next_word(tail));

  Registers state{.ax = 0x0F00};
  call_video_bios(state);
  const std::uint8_t page = high_byte(state.bx);
  Registers cursor{.ax = 0x0300, .bx = static_cast<std::uint16_t>(page << 8)};
  call_video_bios(cursor);

  static std::uint8_t cells[kRows * kColumns * 2];
  read_page(page, cells);
  static char text[kRows * (kColumns + 2) + 16];
  std::uint16_t n = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      text[n++] = static_cast<char>(cells[(row * kColumns + column) * 2]);
    }
    text[n++] = '\r';
    text[n++] = '\n';
  }
  n += put_decimal(text + n, high_byte(cursor.dx));
  text[n++] = ' ';
  n += put_decimal(text + n, low_byte(cursor.dx));
  text[n++] = '\r';
  text[n++] = '\n';

  const std::uint16_t file = create_file(name);
  write_file(file, text, n);
  close_file(file);
  end_with(0);
}
