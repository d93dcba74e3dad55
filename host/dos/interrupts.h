// The PC's services as the DOS host calls them: DOS's (INT 21h) and the
// video BIOS's (INT 10h), with the registers each takes and gives back.
// Pointers are near: offsets into the program's one segment, which DS and
// ES hold.
#pragma once

#include <cstdint>

namespace quorvel::host::pc {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
};

// The offset of a near pointer, as DX or another register takes it.
inline std::uint16_t offset_of(const void* near_pointer) {
  return static_cast<std::uint16_t>(
      reinterpret_cast<std::uintptr_t>(near_pointer));
}

// INT 21h. True when DOS set the carry flag: the call failed, and AX holds
// the DOS error code. DOS may read and write memory through the pointers
// it is given. The upper halves of the 32-bit registers are not trusted to
// survive a 16-bit DOS.
inline bool call_dos(Registers& r) {
  bool failed;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               :
               : "memory", "esi", "edi");
  return failed;
}

// INT 10h. Some BIOSes lose BP in their video services: it is kept here.
inline void call_video_bios(Registers& r) {
  asm volatile("push %%bp\n\tint $0x10\n\tpop %%bp"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               :
               : "memory", "cc", "esi", "edi");
}

// A register's high and low bytes.
inline std::uint16_t word_of(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>(high << 8 | low);
}
inline std::uint8_t high_byte(std::uint16_t word) {
  return static_cast<std::uint8_t>(word >> 8);
}
inline std::uint8_t low_byte(std::uint16_t word) {
  return static_cast<std::uint8_t>(word);
}

}  // namespace quorvel::host::pc
