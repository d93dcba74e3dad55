// The platform services the run-time library stands on: ending the process,
// writing to a handle, reading files through handles, and the display
// cursor. The run-time reaches the machine only through this interface, so
// the same library runs on Linux and on the in-memory machine of the tests.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::host {

// A handle number as the old platform numbered them: 1 is standard output,
// 2 standard error, and files opened for reading get numbers of their own.
using Handle = std::uint16_t;

inline constexpr Handle kStandardOutput = 1;
inline constexpr Handle kStandardError = 2;
inline constexpr Handle kInvalidHandle = 0xFFFF;

// Error codes the host reports, in the numbering of the old platform.
namespace dos {
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kNoHandleFree = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kSeekError = 25;
inline constexpr std::uint16_t kWriteFault = 29;
inline constexpr std::uint16_t kReadFault = 30;
inline constexpr std::uint16_t kGeneralFailure = 31;
}  // namespace dos

// Outcome of a read or a write: `error` is 0 on success, and then `count`
// is the number of bytes moved (a write may move fewer than asked).
struct Transfer {
  std::uint16_t error = 0;
  std::uint16_t count = 0;
};

struct Opened {
  std::uint16_t error = 0;
  Handle handle = kInvalidHandle;
};

// A cursor position on a display page, 0-based.
struct Cursor {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Ends the process with `code`; everything written so far reaches its
  // destination first.
  [[noreturn]] virtual void end_process(std::uint8_t code) = 0;

  virtual Transfer write(Handle handle, const std::uint8_t* bytes,
                         std::uint16_t count) = 0;

  // Opens an existing file read-only. The name is the whole name, as bytes.
  virtual Opened open_for_reading(std::string_view name) = 0;
  // Reads up to `count` bytes; a count of 0 on success means end of data.
  virtual Transfer read(Handle handle, std::uint8_t* dest,
                        std::uint16_t count) = 0;
  // Moves the file position by `offset` from where it stands; 0 or an error.
  virtual std::uint16_t move_from_current(Handle handle,
                                          std::int32_t offset) = 0;
  virtual std::uint16_t close(Handle handle) = 0;

  virtual std::uint8_t active_page() = 0;
  virtual Cursor cursor(std::uint8_t page) = 0;
  virtual void set_cursor(std::uint8_t page, Cursor position) = 0;
};

}  // namespace quorvel::host
