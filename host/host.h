// The platform services the run-time library stands on: ending the process,
// writing to a handle, reading files through handles, and the display
// cursor. The run-time reaches the machine only through this interface, so
// the same library runs on Linux, Windows, MS-DOS, in a web page and on the
// in-memory machine of the tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "host/common/byte_copy.h"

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

class Host;

// Bytes of an open file that the host has at hand: [begin, end) was read
// ahead or read recently, and `next` is the file position. Reads and moves
// that stay inside it are served without a call into the host. A host
// opens it on its own buffer and closes it before the buffer changes; the
// position the window's reads and moves left is then the file's.
class InputWindow {
 public:
  void open(Handle handle, const std::uint8_t* begin, const std::uint8_t* next,
            const std::uint8_t* end) {
    handle_ = handle;
    begin_ = begin;
    next_ = next;
    end_ = end;
  }
  // Gives the file position the window's reads and moves left, or null
  // when no window was open.
  const std::uint8_t* close() {
    const std::uint8_t* const at = handle_ == kNoWindow ? nullptr : next_;
    *this = InputWindow{};
    return at;
  }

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
// itself. next() is a lock-free atomic and moves only once the bytes it
// covers are in place, so the bytes before it can be written out from
// where the process is being ended:
// - from a signal handler, which interrupts the main flow (Linux): while
//   the main flow writes the buffer out, a flag tells the handler to write
//   none of it, as the reader may have any part of it already;
// - from a thread of its own (Windows's console control handler): that
//   thread and the main flow each hold the host's lock while they write the
//   buffer out or restart it; inline writes take no lock, as they only add
//   bytes after next(). Once the ending thread has written the buffer out,
//   the main flow writes nothing more.
class OutputWindow {
 public:
  // The host's buffer is [next, end); the window stays closed.
  void place(std::uint8_t* next, std::uint8_t* end) {
    end_ = end;
    next_.store(next, std::memory_order_relaxed);
  }
  // Writes to `handle` that fit go into the buffer inline.
  void open(Handle handle) { handle_ = handle; }
  // Writes go to the host again; the buffer stays as it is.
  void close() { handle_ = kNoWindow; }
  // The buffer was written out: it fills from `next` again.
  void restart_at(std::uint8_t* next) {
    next_.store(next, std::memory_order_relaxed);
  }

  std::uint8_t* next() const { return next_.load(std::memory_order_acquire); }
  std::uint8_t* end() const { return end_; }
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
  // The host placed bytes up to `next` itself.
  void advance_to(std::uint8_t* next) {
    // The bytes are in place before a handler or another thread can count
    // them.
    next_.store(next, std::memory_order_release);
  }

 private:
  friend class Host;
  std::uint32_t handle_ = kNoWindow;
  std::uint8_t* end_ = nullptr;
  std::atomic<std::uint8_t*> next_{nullptr};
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
  // A host whose standard output can lose its reader for good (a closed
  // pipe, a reset connection) also ends the process by itself, with exit
  // code 0, once it sees that, at a write at least: nothing written after
  // that could be seen, so the scan would go on for nothing. Whether it
  // also looks without writing, and when, is the platform's, and so are
  // its ending signals or events: each platform's own header says (for
  // Linux and Windows, their standard_output.h). Every other failure to
  // write is only reported by write().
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

namespace quorvel {

// The program's entry. Each platform's start-up calls it once, with its
// host and the text typed after the program's name (kept alive until the
// process ends); it does not return.
[[noreturn]] void run_program(host::Host& host, std::string_view command_tail);

}  // namespace quorvel
