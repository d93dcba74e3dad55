/*
 * Makes the DOS and BIOS calls the one-piece host runs on. Each call loads a register set, issues
 * an interrupt through pc::call_dos or pc::call_video_bios, and turns the registers that come back
 * into the host's own types. A true result from pc::call_dos means failure, with the error code in
 * AX. No state is kept here between calls.
 */
#include "host/dos/dos_host.h"

#include "host/dos/interrupts.h"

namespace quorvel::host {

namespace {
// INT 21h's calls, as AX: the function in AH, the sub-function in AL.
constexpr std::uint16_t kOpenForReading = 0x3D00;  // compatibility sharing
constexpr std::uint16_t kClose = 0x3E00;
constexpr std::uint16_t kRead = 0x3F00;
constexpr std::uint16_t kWrite = 0x4000;
constexpr std::uint16_t kMoveFromCurrent = 0x4201;
constexpr std::uint16_t kGetDeviceInformation = 0x4400;
constexpr std::uint8_t kTerminate = 0x4C;  // in AH, the exit code in AL
// The bits of a handle's device information, in DX.
constexpr std::uint16_t kConsoleInput = 0x0001;
constexpr std::uint16_t kConsoleOutput = 0x0002;
constexpr std::uint16_t kCharacterDevice = 0x0080;
// INT 10h's, as AX.
constexpr std::uint16_t kSetCursor = 0x0200;
constexpr std::uint16_t kGetCursor = 0x0300;
constexpr std::uint16_t kGetVideoState = 0x0F00;

Transfer transfer(std::uint16_t call, Handle handle, const void* at,
                  std::uint16_t count) {
  // AX comes back as either the error code or the bytes moved, so a failure reports a count of 0.
  pc::Registers r{
      .ax = call, .bx = handle, .cx = count, .dx = pc::offset_of(at)};
  if (pc::call_dos(r)) return {r.ax, 0};
  return {0, r.ax};
}
}  // namespace

Opened PcCalls::open(const char* path) {
  pc::Registers r{.ax = kOpenForReading, .dx = pc::offset_of(path)};
  if (pc::call_dos(r)) return {r.ax, kInvalidHandle};
  return {0, r.ax};
}

bool PcCalls::reads_nothing(Handle handle) {
  pc::Registers device{.ax = kGetDeviceInformation, .bx = handle};
  // A failed query ends the test before DX is looked at, and gives false. For a disk file the low
  // bits are a drive number, so they speak of the console only with the device bit set: 0x0080
  // gives true, 0x0081 false, 0x0002 false.
  return !pc::call_dos(device) && (device.dx & kCharacterDevice) != 0 &&
         (device.dx & (kConsoleInput | kConsoleOutput)) == 0;
}

std::uint16_t PcCalls::close(Handle handle) {
  pc::Registers r{.ax = kClose, .bx = handle};
  return pc::call_dos(r) ? r.ax : 0;
}

Transfer PcCalls::read(Handle handle, std::uint8_t* dest, std::uint16_t count) {
  return transfer(kRead, handle, dest, count);
}

Transfer PcCalls::write(Handle handle, const std::uint8_t* bytes,
                        std::uint16_t count) {
  return transfer(kWrite, handle, bytes, count);
}

std::uint16_t PcCalls::move(Handle handle, std::int32_t offset) {
  // Unsigned, so that the halves split cleanly: -2 is 0xFFFFFFFE, giving CX 0xFFFF and DX 0xFFFE.
  const auto distance = static_cast<std::uint32_t>(offset);
  pc::Registers r{.ax = kMoveFromCurrent,
                  .bx = handle,
                  .cx = static_cast<std::uint16_t>(distance >> 16),
                  .dx = static_cast<std::uint16_t>(distance)};
  return pc::call_dos(r) ? r.ax : 0;
}

void PcCalls::terminate(std::uint8_t code) {
  pc::Registers r{.ax = pc::word_of(kTerminate, code)};
  pc::call_dos(r);
  // DOS does not come back from this call.
  __builtin_unreachable();
}

std::uint8_t PcCalls::active_page() {
  pc::Registers r{.ax = kGetVideoState};
  pc::call_video_bios(r);
  return pc::high_byte(r.bx);
}

Cursor PcCalls::cursor(std::uint8_t page) {
  pc::Registers r{.ax = kGetCursor, .bx = pc::word_of(page, 0)};
  pc::call_video_bios(r);
  // The BIOS gives the row in DH and the column in DL.
  return {pc::high_byte(r.dx), pc::low_byte(r.dx)};
}

void PcCalls::set_cursor(std::uint8_t page, Cursor position) {
  pc::Registers r{.ax = kSetCursor,
                  .bx = pc::word_of(page, 0),
                  .dx = pc::word_of(position.row, position.column)};
  pc::call_video_bios(r);
}

// Compiles the host template's members for PcCalls here.
template class OnePieceHost<PcCalls>;

}  // namespace quorvel::host
