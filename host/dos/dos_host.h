// The host under MS-DOS: the one-piece host (host/dos/one_piece_host.h)
// over the DOS and BIOS calls, INT 21h for files and standard output, INT
// 10h for the cursor (host/dos/interrupts.h).
#pragma once

#include <cstdint>

#include "host/dos/interrupts.h"
#include "host/dos/one_piece_host.h"
#include "host/host.h"

namespace quorvel::host {

class PcCalls {
 public:
  static Opened open(const char* path) {  // path ends with a NUL
    pc::Registers r{.ax = kOpenForReading, .dx = pc::offset_of(path)};
    if (pc::call_dos(r)) return {r.ax, kInvalidHandle};
    return {0, r.ax};
  }

  // A character device other than the console.
  static bool reads_nothing(Handle handle) {
    pc::Registers device{.ax = kGetDeviceInformation, .bx = handle};
    return !pc::call_dos(device) && (device.dx & kCharacterDevice) != 0 &&
           (device.dx & (kConsoleInput | kConsoleOutput)) == 0;
  }

  // The console's output device.
  static bool shows_on_console(Handle handle) {
    pc::Registers device{.ax = kGetDeviceInformation, .bx = handle};
    return !pc::call_dos(device) && (device.dx & kCharacterDevice) != 0 &&
           (device.dx & kConsoleOutput) != 0;
  }

  static std::uint16_t close(Handle handle) {
    pc::Registers r{.ax = kClose, .bx = handle};
    return pc::call_dos(r) ? r.ax : 0;
  }

  static Transfer read(Handle handle, std::uint8_t* dest, std::uint16_t count) {
    return transfer(kRead, handle, dest, count);
  }

  static Transfer write(Handle handle, const std::uint8_t* bytes,
                        std::uint16_t count) {
    return transfer(kWrite, handle, bytes, count);
  }

  // From where the file stands.
  static std::uint16_t move(Handle handle, std::int32_t offset) {
    const auto distance = static_cast<std::uint32_t>(offset);
    pc::Registers r{.ax = kMoveFromCurrent,
                    .bx = handle,
                    .cx = static_cast<std::uint16_t>(distance >> 16),
                    .dx = static_cast<std::uint16_t>(distance)};
    return pc::call_dos(r) ? r.ax : 0;
  }

  [[noreturn]] static void terminate(std::uint8_t code) {
    pc::Registers r{.ax = pc::word_of(kTerminate, code)};
    pc::call_dos(r);
    __builtin_unreachable();
  }

  static std::uint8_t active_page() {
    pc::Registers r{.ax = kGetVideoState};
    pc::call_video_bios(r);
    return pc::high_byte(r.bx);
  }

  static Cursor cursor(std::uint8_t page) {
    pc::Registers r{.ax = kGetCursor, .bx = pc::word_of(page, 0)};
    pc::call_video_bios(r);
    return {pc::high_byte(r.dx), pc::low_byte(r.dx)};
  }

  static void set_cursor(std::uint8_t page, Cursor position) {
    pc::Registers r{.ax = kSetCursor,
                    .bx = pc::word_of(page, 0),
                    .dx = pc::word_of(position.row, position.column)};
    pc::call_video_bios(r);
  }

 private:
  // INT 21h's calls, as AX: the function in AH, the sub-function in AL.
  // Opened for reading, in compatibility sharing.
  static constexpr std::uint16_t kOpenForReading = 0x3D00;
  static constexpr std::uint16_t kClose = 0x3E00;
  static constexpr std::uint16_t kRead = 0x3F00;
  static constexpr std::uint16_t kWrite = 0x4000;
  static constexpr std::uint16_t kMoveFromCurrent = 0x4201;
  static constexpr std::uint16_t kGetDeviceInformation = 0x4400;
  // In AH, the exit code in AL.
  static constexpr std::uint8_t kTerminate = 0x4C;
  // The bits of a handle's device information, in DX.
  static constexpr std::uint16_t kConsoleInput = 0x0001;
  static constexpr std::uint16_t kConsoleOutput = 0x0002;
  static constexpr std::uint16_t kCharacterDevice = 0x0080;
  // INT 10h's, as AX.
  static constexpr std::uint16_t kSetCursor = 0x0200;
  static constexpr std::uint16_t kGetCursor = 0x0300;
  static constexpr std::uint16_t kGetVideoState = 0x0F00;

  static Transfer transfer(std::uint16_t call, Handle handle, const void* at,
                           std::uint16_t count) {
    pc::Registers r{
        .ax = call, .bx = handle, .cx = count, .dx = pc::offset_of(at)};
    if (pc::call_dos(r)) return {r.ax, 0};
    return {0, r.ax};
  }
};

using DosHost = OnePieceHost<PcCalls>;

}  // namespace quorvel::host
