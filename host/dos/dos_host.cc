#include "host/dos/dos_host.h"

#include <cstring>
#include <span>

#include "host/dos/interrupts.h"

namespace quorvel::host {

namespace {
// INT 21h functions, in AH.
constexpr std::uint8_t kOpen = 0x3D;
constexpr std::uint8_t kClose = 0x3E;
constexpr std::uint8_t kRead = 0x3F;
constexpr std::uint8_t kWrite = 0x40;
constexpr std::uint8_t kMove = 0x42;
constexpr std::uint8_t kDeviceControl = 0x44;
constexpr std::uint8_t kTerminate = 0x4C;
// Their sub-functions, in AL.
constexpr std::uint8_t kReadOnly = 0x00;  // compatibility sharing
constexpr std::uint8_t kFromCurrent = 0x01;
constexpr std::uint8_t kGetDeviceInformation = 0x00;
// The bits of a handle's device information, in DX.
constexpr std::uint16_t kConsoleInput = 0x0001;
constexpr std::uint16_t kConsoleOutput = 0x0002;
constexpr std::uint16_t kCharacterDevice = 0x0080;
// INT 10h functions, in AH.
constexpr std::uint8_t kSetCursor = 0x02;
constexpr std::uint8_t kGetCursor = 0x03;
constexpr std::uint8_t kGetVideoState = 0x0F;

// The piece of the file read last. More than the line reader's chunk of
// 256 bytes, so that a chunk comes from one piece; more than this bought
// little (4 KB: 6.1 s instead of 6.5 s).
constexpr std::uint16_t kPieceSize = 512;
std::uint8_t piece[kPieceSize];

std::uint16_t move(Handle handle, std::int32_t offset) {
  const auto distance = static_cast<std::uint32_t>(offset);
  pc::Registers r{.ax = pc::word_of(kMove, kFromCurrent),
                  .bx = handle,
                  .cx = static_cast<std::uint16_t>(distance >> 16),
                  .dx = static_cast<std::uint16_t>(distance)};
  return pc::call_dos(r) ? r.ax : 0;
}

// A read or a write of `count` bytes at `at` on `handle`.
Transfer transfer(std::uint8_t function, Handle handle, const void* at,
                  std::uint16_t count) {
  pc::Registers r{.ax = pc::word_of(function, 0),
                  .bx = handle,
                  .cx = count,
                  .dx = pc::offset_of(at)};
  if (pc::call_dos(r)) return {r.ax, 0};
  return {0, r.ax};
}
}  // namespace

void DosHost::end_process(std::uint8_t code) {
  pc::Registers r{.ax = pc::word_of(kTerminate, code)};
  pc::call_dos(r);
  __builtin_unreachable();
}

Opened DosHost::open_for_reading(std::string_view name) {
  if (name.size() > kLongestName) return {dos::kPathNotFound, kInvalidHandle};
  char path[kLongestName + 1];
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0') return {dos::kFileNotFound, kInvalidHandle};
    path[i] = name[i];
  }
  path[name.size()] = '\0';
  pc::Registers r{.ax = pc::word_of(kOpen, kReadOnly),
                  .dx = pc::offset_of(path)};
  if (pc::call_dos(r)) return {r.ax, kInvalidHandle};
  const Handle handle = r.ax;
  // A character device that is not the console (NUL, PRN, AUX, ... with
  // any extension) has no data to give: NUL gives none on DOS, but every
  // byte asked for under DOSBox, and the others would wait for ever. Such
  // a handle reads nothing; the console is read as it is.
  pc::Registers device{.ax = pc::word_of(kDeviceControl, kGetDeviceInformation),
                       .bx = handle};
  if (handle < kHandleTable)
    silent_[handle] = !pc::call_dos(device) &&
                      (device.dx & kCharacterDevice) != 0 &&
                      (device.dx & (kConsoleInput | kConsoleOutput)) == 0;
  return {0, handle};
}

std::uint16_t DosHost::give_back() {
  if (windowed_ == kInvalidHandle) return 0;
  const Handle handle = windowed_;
  windowed_ = kInvalidHandle;
  const auto unread =
      static_cast<std::int32_t>(piece_end_ - input_window().close());
  return unread == 0 ? 0 : move(handle, -unread);
}

std::uint16_t DosHost::close(Handle handle) {
  // The file goes: where it stood does not matter.
  if (handle == windowed_) {
    input_window().close();
    windowed_ = kInvalidHandle;
  }
  pc::Registers r{.ax = pc::word_of(kClose, 0), .bx = handle};
  return pc::call_dos(r) ? r.ax : 0;
}

Transfer DosHost::do_write(Handle handle, const std::uint8_t* bytes,
                           std::uint16_t count) {
  return transfer(kWrite, handle, bytes, count);
}

// A read the window could not serve whole: what is left of the piece (a
// read may give fewer bytes than asked for), or else the next piece, and as
// much of it as was asked for. A read of a piece or more goes to DOS as it
// is.
Transfer DosHost::do_read(Handle handle, std::uint8_t* dest,
                          std::uint16_t count) {
  const std::span<const std::uint8_t> left = look(handle);
  if (!left.empty()) {
    const auto n =
        static_cast<std::uint16_t>(count < left.size() ? count : left.size());
    std::memcpy(dest, left.data(), n);
    pass(n);
    return {0, n};
  }
  if (handle < kHandleTable && silent_[handle]) return {0, 0};
  if (const std::uint16_t error = give_back()) return {error, 0};
  if (count >= kPieceSize) return transfer(kRead, handle, dest, count);
  const Transfer got = transfer(kRead, handle, piece, kPieceSize);
  if (got.error != 0 || got.count == 0) return got;
  const std::uint16_t n = count < got.count ? count : got.count;
  std::memcpy(dest, piece, n);
  windowed_ = handle;
  piece_end_ = piece + got.count;
  input_window().open(handle, piece, piece + n, piece_end_);
  return {0, n};
}

// A move the window could not serve: from the program's position.
std::uint16_t DosHost::do_move_from_current(Handle handle,
                                            std::int32_t offset) {
  if (const std::uint16_t error = give_back()) return error;
  return move(handle, offset);
}

std::uint8_t DosHost::do_active_page() {
  pc::Registers r{.ax = pc::word_of(kGetVideoState, 0)};
  pc::call_video_bios(r);
  return pc::high_byte(r.bx);
}

Cursor DosHost::do_cursor(std::uint8_t page) {
  pc::Registers r{.ax = pc::word_of(kGetCursor, 0), .bx = pc::word_of(page, 0)};
  pc::call_video_bios(r);
  return {pc::high_byte(r.dx), pc::low_byte(r.dx)};
}

void DosHost::do_set_cursor(std::uint8_t page, Cursor position) {
  pc::Registers r{.ax = pc::word_of(kSetCursor, 0),
                  .bx = pc::word_of(page, 0),
                  .dx = pc::word_of(position.row, position.column)};
  pc::call_video_bios(r);
}

}  // namespace quorvel::host
