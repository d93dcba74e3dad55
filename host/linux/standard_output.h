// Standard output on Linux. Bytes are gathered and written in large pieces;
// they all go out before the process ends, before it waits for input and
// when a signal ends it. On a terminal, bytes of text are shown one cell
// each (see TerminalGlyphs) and the cursor is placed with the terminal's
// own controls; elsewhere cursor placement adds nothing to the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/common/terminal_glyphs.h"
#include "host/host.h"

namespace quorvel::host {

class StandardOutput {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Takes over file descriptor `fd` and installs the handlers that write
  // out pending bytes when SIGINT, SIGTERM or SIGHUP ends the process.
  // `window` is the host's room for output; it is opened on the buffer
  // while bytes go out unchanged, so that writes go straight into it.
  StandardOutput(int fd, OutputWindow& window);
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // A write the window could not take: the buffer is too full, the bytes
  // are shown on a terminal, or the stream has failed.
  Transfer write(const std::uint8_t* bytes, std::uint16_t count);
  void flush();

  // True on a terminal, where the cursor is the terminal's.
  bool shows_cursor() const { return glyphs_.has_value(); }
  Cursor cursor() const { return cursor_; }
  void set_cursor(Cursor position);

  // Writes what is pending; safe to call from a signal handler.
  void flush_from_signal();

 private:
  std::size_t pending() const {
    return static_cast<std::size_t>(window_.next() - buffer_);
  }
  void append(const char* bytes, std::size_t count);
  void append_shown(std::uint8_t byte);
  void append_control(std::string_view sequence);
  void write_out(std::size_t upto);
  void note_failure(int error_number);

  const int fd_;
  OutputWindow& window_;
  std::optional<TerminalGlyphs> glyphs_;
  std::uint8_t buffer_[kBufferSize];
  // Bytes pending are buffer_[written_, pending()). Both ends are read by
  // the signal handler, so they change only once the bytes they cover are
  // final.
  volatile std::size_t written_ = 0;
  // Once a write fails, later writes report the same failure; 0 while the
  // stream is sound, kFull for a full device (writes then move no bytes).
  volatile std::uint16_t failed_ = 0;
  static constexpr std::uint16_t kFull = 0xFFFF;
  Cursor cursor_;
  bool after_cr_ = false;
};

}  // namespace quorvel::host
