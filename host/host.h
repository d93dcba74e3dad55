// The platform services the run-time library stands on: ending the process,
// writing to a handle, reading files through handles, and the display
// cursor. The run-time reaches the machine only through this interface, so
// the same library runs on Linux, Windows, MS-DOS, in a web page and on the
// in-memory machine of the tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/byte_copy.h"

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
// An opening the host could not get the memory for.
inline constexpr std::uint16_t kNotEnoughMemory = 8;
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

// What a window's handle is while it is closed: a number no handle has, not
// even the invalid handle.
inline constexpr std::uint32_t kNoWindow = 0x10000;

// Bytes of an open file that the host has at hand: [begin, end) was read
// ahead or read recently, and `next` is the file position. Reads and moves
// that stay inside it are served without a call into the host. A host
// opens it on its own buffer and closes it before the buffer changes;
// while it is open, the position it holds is the only one the file has.
class InputWindow {
 public:
  void open(Handle handle, const std::uint8_t* begin, const std::uint8_t* next,
            const std::uint8_t* end) {
    handle_ = handle;
    begin_ = begin;
    next_ = next;
    end_ = end;
  }
  void close() { *this = InputWindow{}; }
  // Where the window's reads and moves have brought the file it shows.
  const std::uint8_t* next() const { return next_; }

 private:
  friend class Host;
  std::uint32_t handle_ = kNoWindow;
  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

// A host's buffer for standard output: the bytes written so far end at
// next(), and while the window is open, writes to its handle that fit into
// [next, end) are copied there inline. The host writes the buffer out
// itself. next() moves, with release order, only once the bytes it covers
// are in place, so that a host may write them out from outside the main
// flow (a signal handler, another thread) as well.
class OutputWindow {
 public:
  // The host's buffer is [next, end); the window stays closed.
  void place(std::uint8_t* next, std::uint8_t* end) {
    end_ = end;
    advance_to(next);
  }
  // Writes to `handle` that fit go into the buffer inline.
  void open(Handle handle) { handle_ = handle; }
  // Writes go to the host again; the buffer stays as it is.
  void close() { handle_ = kNoWindow; }

  std::uint8_t* next() const {
    return __atomic_load_n(&next_, __ATOMIC_ACQUIRE);
  }
  // Copies as many of `count` bytes as the buffer has room for to next()
  // and moves past them; gives how many. For a host that fills the buffer
  // itself, outside the window.
  std::size_t put(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t* const at = next();
    const std::size_t n = std::min(count, static_cast<std::size_t>(end_ - at));
    std::memcpy(at, bytes, n);
    advance_to(at + n);
    return n;
  }
  // The buffer holds bytes up to `next`: placed there, or written out
  // (then the buffer fills from its start again).
  void advance_to(std::uint8_t* next) {
    __atomic_store_n(&next_, next, __ATOMIC_RELEASE);
  }

 private:
  friend class Host;
  std::uint32_t handle_ = kNoWindow;
  std::uint8_t* end_ = nullptr;
  std::uint8_t* next_ = nullptr;
};

// The machine's services. Like a stream buffer, the few that run for every
// line are inline and served from windows the host keeps open (input,
// output, and a cursor kept here when no device shows it); whatever falls
// outside them goes to the host itself, through the do_ members.
class Host {
 public:
  Host() = default;
  // The windows point into the host's own buffers.
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  virtual ~Host() = default;

  // Ends the process with `code`; everything written so far reaches its
  // destination first.
  //
  // Each platform's own contract (its ending signals or events, a reader
  // of standard output gone for good) is its sink's: see its header.
  [[noreturn]] virtual void end_process(std::uint8_t code) = 0;

  Transfer write(Handle handle, const std::uint8_t* bytes,
                 std::uint16_t count) {
    std::uint8_t* const next = output_.next();
    if (handle == output_.handle_ &&
        count <= static_cast<std::size_t>(output_.end_ - next)) [[likely]] {
      copy_bytes(next, bytes, count);
      output_.advance_to(next + count);
      return {0, count};
    }
    return do_write(handle, bytes, count);
  }

  // Opens an existing file read-only. The name is the whole name, as bytes.
  // An opening the host cannot get its memory for is refused with 8 (not
  // enough memory): no host throws for memory once the program runs.
  virtual Opened open_for_reading(std::string_view name) = 0;

  // Reads up to `count` bytes; a count of 0 on success means end of data.
  Transfer read(Handle handle, std::uint8_t* dest, std::uint16_t count) {
    const std::uint8_t* const next = input_.next_;
    if (handle == input_.handle_ &&
        count <= static_cast<std::size_t>(input_.end_ - next)) [[likely]] {
      copy_bytes(dest, next, count);
      input_.next_ = next + count;
      return {0, count};
    }
    return do_read(handle, dest, count);
  }

  // A look into the input window: the bytes of `handle` the host has at
  // hand from the file position on, or none when the window is not on it.
  // Looking reads nothing and moves nothing. No host call: an empty look
  // means "read as usual".
  std::span<const std::uint8_t> look(Handle handle) const {
    if (handle != input_.handle_) return {};
    return {input_.next_, input_.end_};
  }
  // Takes the first `count` bytes the last look showed, at most all of
  // them: the file position moves past them. A move that needs no checks,
  // as the look has made them.
  void pass(std::size_t count) { input_.next_ += count; }

  // The room the output window has for writes to `handle`, from where the
  // next write that fits would be copied; none when the window is not on
  // it. Filling the first `count` bytes of it and calling filled(count) is
  // what writes of those bytes would have done.
  std::span<std::uint8_t> room(Handle handle) const {
    if (handle != output_.handle_) return {};
    return {output_.next(), output_.end_};
  }
  void filled(std::size_t count) { output_.advance_to(output_.next() + count); }

  // Moves the file position by `offset` from where it stands; 0 or an error.
  std::uint16_t move_from_current(Handle handle, std::int32_t offset) {
    const std::uint8_t* const next = input_.next_;
    // Offsets within the window, so no pointer outside it is ever formed.
    if (handle == input_.handle_ && offset >= input_.begin_ - next &&
        offset <= input_.end_ - next) [[likely]] {
      input_.next_ = next + offset;
      return 0;
    }
    return do_move_from_current(handle, offset);
  }

  virtual std::uint16_t close(Handle handle) = 0;

  // True where no display shows standard output: the cursor calls then
  // only keep a position here.
  bool keeps_cursor() const { return cursor_kept_here_; }

  // The display page the cursor calls act on.
  std::uint8_t active_page() {
    if (cursor_kept_here_) [[likely]]
      return 0;
    return do_active_page();
  }
  Cursor cursor(std::uint8_t page) {
    if (cursor_kept_here_) [[likely]]
      return kept_cursor_;
    return do_cursor(page);
  }
  void set_cursor(std::uint8_t page, Cursor position) {
    if (cursor_kept_here_) [[likely]] {
      kept_cursor_ = position;
    } else {
      do_set_cursor(page, position);
    }
  }

 protected:
  virtual Transfer do_write(Handle handle, const std::uint8_t* bytes,
                            std::uint16_t count) = 0;
  virtual Transfer do_read(Handle handle, std::uint8_t* dest,
                           std::uint16_t count) = 0;
  virtual std::uint16_t do_move_from_current(Handle handle,
                                             std::int32_t offset) = 0;
  // Hosts with one display have only page 0.
  virtual std::uint8_t do_active_page() { return 0; }
  virtual Cursor do_cursor(std::uint8_t page) = 0;
  virtual void do_set_cursor(std::uint8_t page, Cursor position) = 0;

  // Closed until the host opens them on its own buffers.
  InputWindow& input_window() { return input_; }
  OutputWindow& output_window() { return output_; }
  // For a host whose cursor no device shows: from now on the cursor is
  // only kept, here.
  void keep_cursor_here() { cursor_kept_here_ = true; }

 private:
  InputWindow input_;
  OutputWindow output_;
  bool cursor_kept_here_ = false;
  Cursor kept_cursor_;
};

}  // namespace quorvel::host
