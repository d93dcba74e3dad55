// The platform services the run-time reaches the machine through (ending the
// process, handles, files, the cursor): the same library then runs on Linux,
// Windows, MS-DOS, in a web page and on the tests' in-memory machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_copy.h"

namespace quorvel::host {

// Handles as the old platform numbered them.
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
inline constexpr std::uint16_t kNotEnoughMemory = 8;
inline constexpr std::uint16_t kSeekError = 25;
inline constexpr std::uint16_t kWriteFault = 29;
inline constexpr std::uint16_t kReadFault = 30;
inline constexpr std::uint16_t kGeneralFailure = 31;
}  // namespace dos

// `error` is 0 on success, and then `count` bytes moved (a write may move
// fewer than asked).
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

// A closed window's handle: no handle, not even the invalid one, has it.
inline constexpr std::uint32_t kNoWindow = 0x10000;

// Bytes of an open file the host has at hand, [begin, end), `next` being the
// file position: reads and moves inside them need no call into the host. A
// host opens it on its own buffer and closes it before the buffer changes;
// while it is open, its position is the only one the file has.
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
  const std::uint8_t* next() const { return next_; }

 private:
  friend class Host;
  std::uint32_t handle_ = kNoWindow;
  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

// A host's buffer for standard output, which the host writes out itself: the
// bytes written end at next(), and while the window is open, writes to its
// handle that fit into [next, end) are copied there inline. next() moves,
// with release order, only once its bytes are in place, so that a signal
// handler or another thread may write them out too.
class OutputWindow {
 public:
  // The buffer is [next, end); the window stays closed.
  void place(std::uint8_t* next, std::uint8_t* end) {
    end_ = end;
    advance_to(next);
  }
  void open(Handle handle) { handle_ = handle; }
  // The buffer stays as it is.
  void close() { handle_ = kNoWindow; }

  std::uint8_t* next() const {
    return __atomic_load_n(&next_, __ATOMIC_ACQUIRE);
  }
  // Bytes placed up to `next`, or written out (`next` is then the start).
  void advance_to(std::uint8_t* next) {
    __atomic_store_n(&next_, next, __ATOMIC_RELEASE);
  }

 private:
  friend class Host;
  std::uint32_t handle_ = kNoWindow;
  std::uint8_t* end_ = nullptr;
  std::uint8_t* next_ = nullptr;
};

// Scans pieces of a file for a host that splits a regular file among
// threads; its scan must be safe on several threads at once. A piece's
// lines are those that start inside it, each written out as the line-by-
// line scan would; the lines it cannot settle from its bytes are left to
// that scan.
class PieceScanner {
 public:
  struct Outcome {
    std::size_t written = 0;  // bytes of output, from the start of `out`
    // Where the first line not taken starts, as an index into the bytes,
    // or -1 when no line starts in them.
    std::int64_t resume = -1;
    // The data ended here (a ^Z, or a line the bytes do not settle before
    // their end): nothing after this piece counts.
    bool last = false;
  };
  // Bytes a piece is given before it and after it.
  static constexpr std::size_t kBefore = 2;
  virtual std::size_t after() const = 0;
  // The most output a piece of `size` bytes can have.
  virtual std::size_t most_output(std::size_t size) const = 0;
  // The piece is [begin, end) of `bytes`, which hold up to kBefore bytes
  // before it (fewer at the start, where begin 0 is a line's start) and up
  // to after() after it; `bytes_end` says no byte follows them (the end of
  // what may be read at once).
  virtual Outcome scan(std::span<const std::uint8_t> bytes, std::size_t begin,
                       std::size_t end, bool bytes_end,
                       std::span<std::uint8_t> out) const = 0;

 protected:
  ~PieceScanner() = default;
};

// The bytes a display shows each in one cell, its cursor one column on,
// when written at its cursor: a run of such bytes at column 1 of a row is
// covered whole by the next run as long, written there. Every byte from
// 20h up is one on every display; only controls may not be.
class SingleCells {
 public:
  // Every byte but the controls of `controls`.
  explicit constexpr SingleCells(std::string_view controls) {
    for (auto& cell : cells_) cell = 1;
    for (const char c : controls) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (byte >= 0x20) only_a_control_may_take_other_than_one_cell();
      cells_[byte] = 0;
    }
  }
  // Not defined: a constant of a byte from 20h up does not compile.
  static void only_a_control_may_take_other_than_one_cell();

  // Each of the 4 bytes at `bytes`, which `word` holds, is one of them.
  bool hold_all(std::uint32_t word, const std::uint8_t* bytes) const {
    // No byte below 20h: the test for a byte below n, exact for n <= 80h.
    if (((word - 0x20202020u) & ~word & 0x80808080u) == 0) [[likely]]
      return true;
    return (cells_[bytes[0]] & cells_[bytes[1]] & cells_[bytes[2]] &
            cells_[bytes[3]]) != 0;
  }

 private:
  std::uint8_t cells_[256] = {};
};

// A display that shows every byte as its glyph, with CR and LF its only
// controls: a terminal, the console, a TextScreen.
inline constexpr SingleCells kGlyphCells{"\r\n"};

// Like a stream buffer, the services every line uses are inline, served from
// the windows and a cursor kept here when no device shows it; whatever falls
// outside them goes to the host's do_ members.
class Host {
 public:
  Host() = default;
  // The windows point into the host's own buffers.
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  virtual ~Host() = default;

  // Everything written so far reaches its destination first. The rest of
  // each platform's contract (ending signals or events, a reader gone for
  // good) is its sink's: see its header.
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

  // Opens an existing file read-only by its whole name, as bytes. Without
  // the memory for it the opening is refused with 8: no host throws for
  // memory once the program runs.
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

  // The bytes of `handle` at hand from the file position on, or none when
  // the window is not on it ("read as usual"). Reads and moves nothing.
  std::span<const std::uint8_t> look(Handle handle) const {
    if (handle != input_.handle_) return {};
    return {input_.next_, input_.end_};
  }
  // Moves the file position past `count` bytes of the last look, at most
  // all of them: the look has made the checks.
  void pass(std::size_t count) { input_.next_ += count; }

  // The output window's room for writes to `handle`, or none when it is not
  // on it: filling `count` bytes and calling filled(count) does what writes
  // of them would have done.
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

  // Where `handle` is a large regular file and threads may share its scan:
  // scans its lines from the file position on in pieces, writes their
  // output in order, and leaves the file position where the line-by-line
  // scan goes on; gives that position, or -1 where nothing was done.
  virtual std::int64_t scan_in_pieces(Handle /*handle*/,
                                      const PieceScanner& /*scanner*/) {
    return -1;
  }

  // No display shows standard output: the cursor calls keep a position here.
  bool keeps_cursor() const { return cursor_kept_here_; }
  // Where a display shows standard output, the bytes it shows in one cell
  // each; none where it has no such rule to go by.
  const SingleCells* single_cells() const { return single_cells_; }

  // Where a display shows standard output but every byte of it is kept
  // too (the page's "Save output"): bytes the display would cover at once,
  // which a caller did not write, are kept in their place among the
  // others, unshown.
  bool keeps_covered() const { return keeps_covered_; }
  virtual void keep_covered(const std::uint8_t* /*bytes*/,
                            std::size_t /*count*/) {}

  // Told how many lines a caller took at once from the bytes at hand, for
  // a host that counts them.
  virtual void note_lines_taken(std::size_t /*lines*/) {}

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
  // For a host whose cursor no device shows.
  void keep_cursor_here() { cursor_kept_here_ = true; }
  void show_single_cells(const SingleCells* cells, bool keeps_covered) {
    single_cells_ = cells;
    keeps_covered_ = keeps_covered;
  }

 private:
  InputWindow input_;
  OutputWindow output_;
  bool cursor_kept_here_ = false;
  Cursor kept_cursor_;
  const SingleCells* single_cells_ = nullptr;
  bool keeps_covered_ = false;
};

}  // namespace quorvel::host
