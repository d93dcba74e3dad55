// Standard output on Linux. Bytes are gathered and written in large pieces,
// always through descriptor 1 itself; they all go out before the process
// ends and before it waits for input. On a terminal, bytes of text are shown
// one cell each (see TerminalGlyphs), but for CR and LF, which move the
// cursor (CR to column 1, LF a row down), and the cursor is placed with the
// terminal's own controls; elsewhere cursor placement adds nothing to the
// stream.
//
// A write may wait for the reader as long as the reader likes: SIGINT,
// SIGTERM and SIGHUP are never held off, and end the process at once. Their
// handler writes out the bytes gathered since the last write, and only
// those, so no byte reaches the reader twice; it writes them only where
// that cannot wait (a file, a pipe's or a socket's free room), and whatever
// does not go then is lost with the process. A reader that has gone for
// good ends the process with exit code 0: a closed pipe, a reset
// connection, a terminal that hung up (EIO on every write), seen at a
// write or by poll; a Unix socket's reader that shut its reading side,
// seen at a write or by a send of no bytes at a look.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/common/stream_host.h"
#include "host/host.h"
#include "host/linux/terminal_glyphs.h"

namespace quorvel::host {

class StandardOutput final : public StandardStream {
 public:
  // 1 MiB: a scan of 20 million records to a file took 10% less time than
  // with 64 KiB, as it makes 16 times fewer writes; 256 KiB bought half of
  // that, and through a pipe the size made no difference. Mapped when the
  // stream is made, so that a process short of memory still starts, and
  // gathers in kSmallBufferSize instead.
  static constexpr std::size_t kBufferSize = 1024 * 1024;
  static constexpr std::size_t kSmallBufferSize = 64 * 1024;

  // Takes over file descriptor `fd` and installs the handlers of the
  // ending signals (but those ignored at start, which stay so). `window`
  // is the host's room for output; it is opened on the buffer while bytes
  // go out unchanged, so that writes go straight into it.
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

  // Before each read ahead of the file `input_fd`: ends the process, with
  // exit code 0, if standard output's reader has gone for good, as nothing
  // the program does after that could be seen. Where the read may wait,
  // waits here until the file has data, its end or an error to give, and
  // watches the reader all the while; elsewhere looks at every
  // kReadAheadsPerLook-th read ahead (1 MiB of a file).
  void before_reading(int input_fd, bool may_wait);
  static constexpr int kReadAheadsPerLook = 16;

  // For the signal handler: writes what no write has touched, as far as
  // it goes without waiting.
  void write_from_signal();

 private:
  void append(const char* bytes, std::size_t count);
  void append_shown(std::uint8_t byte);
  void append_control(std::string_view sequence);
  void note_failure(int error_number);

  // How the signal handler writes without waiting.
  enum class Way {
    kNone,    // no way: a terminal, or another device
    kWrite,   // a regular file, where a write never waits for a reader
    kSend,    // a socket: send() with MSG_DONTWAIT
    kSplice,  // a pipe or FIFO: vmsplice() with SPLICE_F_NONBLOCK
  };

  const int fd_;
  Way way_ = Way::kNone;
  OutputWindow& window_;
  std::optional<TerminalGlyphs> glyphs_;
  // The bytes gathered since the last write are [buffer_, window_.next()),
  // in the mapped buffer or else in small_buffer_.
  std::uint8_t* buffer_;
  std::uint8_t* buffer_end_;
  std::uint8_t small_buffer_[kSmallBufferSize];
  // True while the bytes gathered are being written: the handler then
  // writes nothing, as the reader may have any part of them already.
  std::atomic<bool> writing_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  // Once a write fails, later writes report the same failure; 0 while the
  // stream is sound, kFull for a full device (writes then move no bytes).
  std::uint16_t failed_ = 0;
  static constexpr std::uint16_t kFull = 0xFFFF;
  int read_aheads_unlooked_ = 0;
  bool stream_socket_ = false;  // a look may send it no bytes
  Cursor cursor_;
  bool after_cr_ = false;
};

}  // namespace quorvel::host
