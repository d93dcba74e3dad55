// The host of a system whose own calls do every service, as DOS's and the
// BIOS's interrupts do: each write is one call, which the console shows at
// once. Reads go through a piece of the file read last, which the input
// window shows, so that the line reader's looks, chunks and moves back
// within it call the system for nothing (docs/performance.md has the
// figures, for 1.3 KB of memory). Before any other read or move, the bytes of
// the piece not yet taken are given back: the system's file position is then
// the program's again. A character device other than the console reads
// nothing (its data has ended at once); the console is read as DOS gives
// it, a line at each Enter, until ^Z.
//
// `Calls` is the seam: the system's calls, as the static members of
// PcCalls (host/dos/dos_host.h), which are the interrupts; the tests give
// their own in memory, so that this reader is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "host/host.h"

namespace quorvel::host {

// What the BIOS's teletype shows in one cell, the cursor one column on:
// every byte but BEL, BS, TAB (DOS's console expands it), LF and CR, and
// ESC, on which DOSBox's console and ANSI.SYS act.
inline constexpr SingleCells kBiosCells{"\a\b\t\n\r\x1b"};

template <class Calls>
class OnePieceHost final : public Host {
 public:
  // DOS's longest path: the most bytes function 3Dh takes before the NUL.
  static constexpr std::size_t kLongestName = 79;
  // More than the line reader's chunk of 256 bytes, so that a chunk comes
  // from one piece; 4 KB bought little more.
  static constexpr std::uint16_t kPieceSize = 512;

  // Where standard output is the console, the scan may leave out the
  // progress values a later write covers; redirected, it keeps them all.
  OnePieceHost() {
    if (Calls::shows_on_console(kStandardOutput))
      show_single_cells(&kBiosCells, false);
  }

  [[noreturn]] void end_process(std::uint8_t code) override {
    Calls::terminate(code);
  }

  // A name that DOS cannot take whole is refused, never cut, since a cut
  // name may be another file's: one with a NUL inside (2, file not found:
  // DOS would see the name end there, and no file has this name) or one
  // longer than kLongestName (3, path not found, which DOS answers for a
  // path it cannot take).
  Opened open_for_reading(std::string_view name) override {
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

  std::uint16_t close(Handle handle) override {
    // The file goes: where it stood does not matter.
    if (handle == windowed_) {
      input_window().close();
      windowed_ = kInvalidHandle;
    }
    return Calls::close(handle);
  }

 private:
  Transfer do_write(Handle handle, const std::uint8_t* bytes,
                    std::uint16_t count) override {
    // After an ESC the console may be inside an escape sequence, which the
    // bytes after it go to, whatever they are: from then on no byte is
    // said to take one cell.
    if (handle == kStandardOutput && single_cells() != nullptr) {
      for (std::uint16_t i = 0; i < count; ++i) {
        if (bytes[i] == kEscape) show_single_cells(nullptr, false);
      }
    }
    return Calls::write(handle, bytes, count);
  }

  // A read the window could not serve whole: what is left of the piece (a
  // read may give fewer bytes than asked for), or else the next piece, and
  // as much of it as was asked for. A read of a piece or more goes to the
  // system as it is. Inlined into the line reader, it made QUORVEL.COM
  // 972 bytes larger.
  [[gnu::noinline]] Transfer do_read(Handle handle, std::uint8_t* dest,
                                     std::uint16_t count) override {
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
  std::uint16_t do_move_from_current(Handle handle,
                                     std::int32_t offset) override {
    if (const std::uint16_t error = give_back()) return error;
    return Calls::move(handle, offset);
  }

  std::uint8_t do_active_page() override { return Calls::active_page(); }

  Cursor do_cursor(std::uint8_t page) override { return Calls::cursor(page); }

  void do_set_cursor(std::uint8_t page, Cursor position) override {
    Calls::set_cursor(page, position);
  }

  // Closes the window, moving the system's file position back over the
  // bytes of the piece not taken; 0 or the move's error code.
  std::uint16_t give_back() {
    if (windowed_ == kInvalidHandle) return 0;
    const Handle handle = windowed_;
    windowed_ = kInvalidHandle;
    const auto unread =
        static_cast<std::int32_t>(piece_end_ - input_window().next());
    input_window().close();
    return unread == 0 ? 0 : Calls::move(handle, -unread);
  }

  static constexpr std::uint8_t kEscape = 0x1B;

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

}  // namespace quorvel::host
