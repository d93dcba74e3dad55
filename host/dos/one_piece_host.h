// The host of a system whose own calls do every service, as DOS's and the
// BIOS's interrupts do: writes are never gathered, each is one call, and
// the console shows it at once. Reads go through a piece of the file read
// last, which the input window shows, so that the line reader's looks,
// chunks and moves back within it call the system for nothing (measured
// under DOSBox: 200,000 records in 6.3 s instead of 17.3 s at 20,000
// instructions a millisecond, for 1.3 KB of memory). Before any other read
// or move, the bytes of the piece not yet taken are given back: the
// system's file position is then the program's again. A character device
// other than the console reads nothing (its data has ended at once); the
// console is read as DOS gives it, a line at each Enter, until ^Z.
//
// `Calls` is the seam: the system's calls, as static members,
//   Opened open(const char* path)             path ends with a NUL
//   bool reads_nothing(Handle)   a character device other than the console
//   std::uint16_t close(Handle)
//   Transfer read(Handle, std::uint8_t* dest, std::uint16_t count)
//   Transfer write(Handle, const std::uint8_t* bytes, std::uint16_t count)
//   std::uint16_t move(Handle, std::int32_t offset)   from where it stands
//   [[noreturn]] void terminate(std::uint8_t code)
//   std::uint8_t active_page()
//   Cursor cursor(std::uint8_t page)
//   void set_cursor(std::uint8_t page, Cursor position)
// On the PC they are the interrupts (host/dos/dos_host.h); the tests give
// their own in memory, so that this reader is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "host/host.h"

namespace quorvel::host {

template <class Calls>
class OnePieceHost final : public Host {
 public:
  // DOS's longest path: the most bytes function 3Dh takes before the NUL.
  static constexpr std::size_t kLongestName = 79;
  // More than the line reader's chunk of 256 bytes, so that a chunk comes
  // from one piece; more than this bought little (4 KB: 6.1 s instead of
  // 6.5 s).
  static constexpr std::uint16_t kPieceSize = 512;

  [[noreturn]] void end_process(std::uint8_t code) override;
  // A name that DOS cannot take whole is refused, never cut, since a cut
  // name may be another file's: one with a NUL inside (2, file not found:
  // DOS would see the name end there, and no file has this name) or one
  // longer than kLongestName (3, path not found, which DOS answers for a
  // path it cannot take). A character device other than the console
  // opens, but reads nothing: its data has ended.
  Opened open_for_reading(std::string_view name) override;
  std::uint16_t close(Handle handle) override;

 private:
  Transfer do_write(Handle handle, const std::uint8_t* bytes,
                    std::uint16_t count) override;
  Transfer do_read(Handle handle, std::uint8_t* dest,
                   std::uint16_t count) override;
  std::uint16_t do_move_from_current(Handle handle,
                                     std::int32_t offset) override;
  std::uint8_t do_active_page() override;
  Cursor do_cursor(std::uint8_t page) override;
  void do_set_cursor(std::uint8_t page, Cursor position) override;

  // Closes the window, moving the system's file position back over the
  // bytes of the piece not taken; 0 or the move's error code.
  std::uint16_t give_back();

  // The piece of the file read last, in the program's zeroed data.
  static inline std::uint8_t piece_[kPieceSize];
  Handle windowed_ = kInvalidHandle;  // whose piece the window shows
  // Whether each handle is a device that reads nothing, set when it is
  // opened. DOS gives the program handles from the table of 20 in its
  // program segment prefix.
  static constexpr Handle kHandleTable = 20;
  bool silent_[kHandleTable] = {};
  const std::uint8_t* piece_end_ = nullptr;
};

template <class Calls>
void OnePieceHost<Calls>::end_process(std::uint8_t code) {
  Calls::terminate(code);
}

template <class Calls>
Opened OnePieceHost<Calls>::open_for_reading(std::string_view name) {
  if (name.size() > kLongestName) return {dos::kPathNotFound, kInvalidHandle};
  char path[kLongestName + 1];
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0') return {dos::kFileNotFound, kInvalidHandle};
    path[i] = name[i];
  }
  path[name.size()] = '\0';
  const Opened opened = Calls::open(path);
  // NUL gives no data on DOS, but every byte asked for under DOSBox, and
  // the other devices (PRN, AUX, ...) would wait for ever.
  if (opened.error == 0 && opened.handle < kHandleTable)
    silent_[opened.handle] = Calls::reads_nothing(opened.handle);
  return opened;
}

template <class Calls>
std::uint16_t OnePieceHost<Calls>::close(Handle handle) {
  // The file goes: where it stood does not matter.
  if (handle == windowed_) {
    input_window().close();
    windowed_ = kInvalidHandle;
  }
  return Calls::close(handle);
}

template <class Calls>
Transfer OnePieceHost<Calls>::do_write(Handle handle, const std::uint8_t* bytes,
                                       std::uint16_t count) {
  return Calls::write(handle, bytes, count);
}

// A read the window could not serve whole: what is left of the piece (a
// read may give fewer bytes than asked for), or else the next piece, and as
// much of it as was asked for. A read of a piece or more goes to the system
// as it is.
template <class Calls>
Transfer OnePieceHost<Calls>::do_read(Handle handle, std::uint8_t* dest,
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
  if (count >= kPieceSize) return Calls::read(handle, dest, count);
  const Transfer got = Calls::read(handle, piece_, kPieceSize);
  if (got.error != 0 || got.count == 0) return got;
  const std::uint16_t n = count < got.count ? count : got.count;
  std::memcpy(dest, piece_, n);
  windowed_ = handle;
  piece_end_ = piece_ + got.count;
  input_window().open(handle, piece_, piece_ + n, piece_end_);
  return {0, n};
}

// A move the window could not serve: from the program's position.
template <class Calls>
std::uint16_t OnePieceHost<Calls>::do_move_from_current(Handle handle,
                                                        std::int32_t offset) {
  if (const std::uint16_t error = give_back()) return error;
  return Calls::move(handle, offset);
}

template <class Calls>
std::uint8_t OnePieceHost<Calls>::do_active_page() {
  return Calls::active_page();
}

template <class Calls>
Cursor OnePieceHost<Calls>::do_cursor(std::uint8_t page) {
  return Calls::cursor(page);
}

template <class Calls>
void OnePieceHost<Calls>::do_set_cursor(std::uint8_t page, Cursor position) {
  Calls::set_cursor(page, position);
}

template <class Calls>
std::uint16_t OnePieceHost<Calls>::give_back() {
  if (windowed_ == kInvalidHandle) return 0;
  const Handle handle = windowed_;
  windowed_ = kInvalidHandle;
  const auto unread =
      static_cast<std::int32_t>(piece_end_ - input_window().next());
  input_window().close();
  return unread == 0 ? 0 : Calls::move(handle, -unread);
}

}  // namespace quorvel::host
