// Standard output on Linux. Bytes are gathered and written in large pieces;
// they all go out before the process ends, before it waits for input and
// when a signal ends it. On a terminal, bytes of text are shown one cell
// each (see TerminalGlyphs) and the cursor is placed with the terminal's
// own controls; elsewhere cursor placement adds nothing to the stream.
//
// No write ever waits with the ending signals held off: where the stream
// could make a write wait (a pipe, FIFO, terminal or socket), writes are
// made so that they cannot, and the waiting is done in poll, where a
// signal ends the process at once. A reader that has gone for good ends
// the process with exit code 0.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/common/stream_host.h"
#include "host/host.h"
#include "host/linux/terminal_glyphs.h"

namespace quorvel::host {

class StandardOutput final : public StandardStream {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Takes over file descriptor `fd` and installs the handlers that write
  // out pending bytes, as far as the reader takes them without waiting,
  // when SIGINT, SIGTERM or SIGHUP ends the process.
  // `window` is the host's room for output; it is opened on the buffer
  // while bytes go out unchanged, so that writes go straight into it.
  StandardOutput(int fd, OutputWindow& window);
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // A write the window could not take: the buffer is too full, the bytes
  // are shown on a terminal, or the stream has failed.
  Transfer write(const std::uint8_t* bytes, std::uint16_t count) override;
  void flush() override;

  // True on a terminal, where the cursor is the terminal's.
  bool shows_cursor() const override { return glyphs_.has_value(); }
  Cursor cursor() override { return cursor_; }
  void set_cursor(Cursor position) override;

  // Makes one attempt, which cannot wait, at writing what is pending; safe
  // to call from a signal handler.
  void flush_from_signal();

  // Waits until the file `input_fd` has data, its end or an error to give.
  // Ends the process, with exit code 0, if standard output's reader goes
  // away meanwhile: nothing the program does after that could be seen.
  void wait_for_input(int input_fd);

 private:
  std::size_t pending() const {
    return static_cast<std::size_t>(window_.next() - buffer_);
  }
  void append(const char* bytes, std::size_t count);
  void append_shown(std::uint8_t byte);
  void append_control(std::string_view sequence);
  void write_out(std::size_t upto);
  // One write of up to `count` bytes that does not wait for the reader
  // (except on a stream with no way not to, see kTakeTurns).
  ssize_t attempt(const std::uint8_t* bytes, std::size_t count);
  void wait_until_writable();
  void note_failure(int error_number);
  [[noreturn]] static void reader_gone();

  // How a write is kept from waiting on this stream.
  enum class Way {
    kPlain,       // a file, or a device that is no terminal (/dev/null)
    kSocket,      // send() with MSG_DONTWAIT
    kOwnOpening,  // nonblocking_fd_, an opening of the stream of our own
    kTakeTurns,   // poll, then no more than a pipe takes at once
  };

  const int fd_;
  Way way_ = Way::kPlain;
  // The stream opened a second time, non-blocking, where it is a pipe,
  // FIFO or terminal; -1 otherwise. Its own opening, so the flag does not
  // reach the other processes that share the stream.
  int nonblocking_fd_ = -1;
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
