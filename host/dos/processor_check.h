// The processor check the program makes before anything else, as 8086 code:
// GCC's 16-bit code needs a 386 or later, and an older processor must not
// meet an instruction it lacks. A near subroutine: it returns with the
// carry flag clear on a 386 or later and set on an 8086, 8088, 80186 or
// 80286 (and their NEC kin), and leaves the other flags as it found them,
// but for the arithmetic ones.
#pragma once

#include <cstdint>

extern "C" {
// Its first byte, and the byte after its last.
extern const std::uint8_t processor_check[];
extern const std::uint8_t processor_check_end[];
}
