// The machine the program runs on under MS-DOS: every service is the DOS or
// BIOS call that does it. Writes are never gathered: each is one call, and
// the console shows it at once. Reads go through a piece of the file read
// last, which the input window shows, so that the line reader's looks,
// chunks and moves back within it call DOS for nothing (measured under
// DOSBox: 200,000 records in 6.3 s instead of 17.3 s at 20,000
// instructions a millisecond, for 1.3 KB of memory). Before any other read
// or move, the bytes of the piece not yet taken are given back: DOS's file
// position is then the program's again. A character device other than the
// console reads nothing (its data has ended at once); the console is read
// as DOS gives it, a line at each Enter, until ^Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace quorvel::host {

class DosHost final : public Host {
 public:
  // DOS's longest path: the most bytes function 3Dh takes before the NUL.
  static constexpr std::size_t kLongestName = 79;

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

  // Closes the window, moving DOS's file position back over the bytes of
  // the piece not taken; 0 or the move's error code.
  std::uint16_t give_back();

  Handle windowed_ = kInvalidHandle;  // whose piece the window shows
  // Whether each handle is a device that reads nothing, set when it is
  // opened. DOS gives the program handles from the table of 20 in its
  // program segment prefix.
  static constexpr Handle kHandleTable = 20;
  bool silent_[kHandleTable] = {};
  const std::uint8_t* piece_end_ = nullptr;
};

}  // namespace quorvel::host
