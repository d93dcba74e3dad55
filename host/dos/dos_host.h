// The host under MS-DOS: the one-piece host (host/dos/one_piece_host.h)
// over the DOS and BIOS calls, INT 21h for files and standard output, INT
// 10h for the cursor (host/dos/interrupts.h).
#pragma once

#include <cstdint>

#include "host/dos/one_piece_host.h"
#include "host/host.h"

namespace quorvel::host {

struct PcCalls {
  static Opened open(const char* path);  // path ends with a NUL
  // A character device other than the console.
  static bool reads_nothing(Handle handle);
  static std::uint16_t close(Handle handle);
  static Transfer read(Handle handle, std::uint8_t* dest, std::uint16_t count);
  static Transfer write(Handle handle, const std::uint8_t* bytes,
                        std::uint16_t count);
  // From where the file stands.
  static std::uint16_t move(Handle handle, std::int32_t offset);
  [[noreturn]] static void terminate(std::uint8_t code);
  static std::uint8_t active_page();
  static Cursor cursor(std::uint8_t page);
  static void set_cursor(std::uint8_t page, Cursor position);
};

using DosHost = OnePieceHost<PcCalls>;
extern template class OnePieceHost<PcCalls>;

}  // namespace quorvel::host
