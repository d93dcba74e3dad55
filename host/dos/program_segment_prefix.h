// The 256 bytes DOS puts before a program, at offset 0 of its segment.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::host::pc {

struct ProgramSegmentPrefix {
  std::uint8_t other_fields[0x80];
  // The text typed after the program's name, as DOS passes it: its length,
  // then its bytes (the separating blank included), then a CR when there
  // is room for one.
  std::uint8_t tail_length;
  char tail[0x7F];

  // The tail's text, never past the field's end whatever its length says.
  std::string_view command_tail() const {
    return {tail, tail_length < sizeof tail ? tail_length : sizeof tail};
  }
};
static_assert(sizeof(ProgramSegmentPrefix) == 0x100);

}  // namespace quorvel::host::pc

// The program's own, at offset 0 (com_program.ld).
extern "C" const quorvel::host::pc::ProgramSegmentPrefix program_segment_prefix;
