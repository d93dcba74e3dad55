// Standard output on Windows. Bytes are gathered and written in large
// pieces; they all go out before the process ends, before it waits for
// input, and when Ctrl+C, Ctrl+Break or closing the console window ends it.
// On a console, every byte of text but CR and LF takes one cell and shows
// its code page 437 glyph, so no byte can act as a control; the cursor is
// the console's own. Redirected to a file or pipe, the bytes go out exactly
// as written and cursor placement adds nothing to the stream.
//
// Ctrl+C, Ctrl+Break and closing the console end the process at once, with
// the status they give any program, whatever standard output is doing:
// what was gathered and not begun to be written goes out first, unless a
// write of the main flow is stalled, and the rest is lost.
//
// A reader that has gone for good (a closed pipe) ends the process with
// exit code 0: seen at a write, or, where standard output is a pipe whose
// state the system tells (Windows's own pipes, Wine's too), by a look at
// that state before reads, which writes nothing. Where it does not tell
// (Wine's standard output on a Unix pipe), such a reader is seen only at
// the next write; a read that waits is never cut short for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "host/common/stream_host.h"
#include "host/host.h"

namespace quorvel::host {

class StandardOutput final : public StandardStream {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Takes over the system handle `out` (null when there is none) and
  // installs the console control handler that writes out pending bytes when
  // the console ends the process. `window` is the host's room for output;
  // it is opened on the buffer while bytes go out unchanged, so that writes
  // go straight into it.
  StandardOutput(void* out, OutputWindow& window);
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // A write the window could not take: the buffer is too full, the bytes
  // are shown on the console, or the stream has failed.
  Transfer write(const std::uint8_t* bytes, std::uint16_t count) override;
  void flush() override;

  // Before a read of input: writes out what is pending when the read may
  // wait (`may_wait`) or the console shows it, and looks whether the
  // reader has gone, before every read that may wait and every 16th
  // other (a MiB of a disk file).
  void before_reading(bool may_wait);

  // True on a console, where the cursor is the console's.
  bool shows_cursor() const override { return console_; }
  Cursor cursor() override;
  void set_cursor(Cursor position) override;

  // Writes what is pending and lets nothing out after it; a second call
  // writes nothing. Safe on any thread, while the main flow writes: the
  // console's control handler calls it on a thread of its own.
  void flush_for_ending();

 private:
  // The members below run with lock_ held.
  std::size_t pending() const {
    return static_cast<std::size_t>(window_.next() - bytes_);
  }
  void write_out();
  void write_out_bytes();
  void write_out_cells();
  void write_cells(const wchar_t* cells, std::size_t count);
  void append_bytes(const std::uint8_t* bytes, std::size_t count);
  void append_shown(std::uint8_t byte);
  void lone_line_feed();
  void note_failure(unsigned long error);
  // Reads the console's cursor, all pending cells written first.
  bool read_console_cursor();

  void* const out_;
  OutputWindow& window_;
  bool console_ = false;
  // A pipe whose state may tell that its reader has gone; cleared once
  // the system cannot tell.
  bool pipe_ = false;
  static constexpr int kReadsPerLook = 16;
  int reads_unlooked_ = 0;

  // Guards the buffers and what is known about them against the control
  // handler's thread. The window's writes into bytes_ run without it: they
  // only add bytes past window_.next(), which moves once they are final.
  std::timed_mutex lock_;
  // A console event is ending the process: its handler writes out the
  // rest, and nothing goes out after that. Set before the handler waits
  // for the lock, so it is read without it.
  std::atomic<bool> ending_{false};
  // Once a write fails, later writes report the same failure; 0 while the
  // stream is sound, kFull for a full disk (writes then move no bytes).
  // Set under the lock, read by the main flow without it.
  std::atomic<std::uint16_t> failed_{0};
  static constexpr std::uint16_t kFull = 0xFFFF;

  // Redirected: bytes pending are bytes_[written_, pending()).
  std::uint8_t bytes_[kBufferSize];
  std::size_t written_ = 0;
  // On the console: the cells not yet written, as UTF-16.
  wchar_t cells_[kBufferSize];
  std::size_t cells_pending_ = 0;
  bool after_cr_ = false;

  // What the console answered last, while nothing was written since: its
  // cursor, and the display row (counted from the top of the console's
  // window) it was reported as.
  bool answer_holds_ = false;
  short console_column_ = 0;
  short console_row_ = 0;
  std::uint8_t reported_row_ = 0;
};

}  // namespace quorvel::host
