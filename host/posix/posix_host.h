// The machine the program runs on under Linux and the other POSIX systems:
// the host made of descriptors for files, read ahead in 64 KiB pieces,
// standard output gathered in 1 MiB and the terminal's cursor. Its seams
// are built first and outlive it; the ending signals watch its output for
// as long as it lives.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/common/display.h"
#include "host/common/file_system.h"
#include "host/common/output.h"
#include "host/common/pieces.h"
#include "host/common/system_host.h"
#include "host/host.h"

namespace quorvel::host {

// The output part's sink: standard output and standard error as
// descriptors 1 and 2, always written through the descriptors themselves.
//
// A write may wait for the reader as long as the reader likes: SIGINT,
// SIGTERM and SIGHUP are never held off, and end the process at once with
// the status they give any program. Their handler writes out only the bytes
// gathered since the last write out, so none reaches the reader twice, and
// only where that cannot wait (a file, a pipe's or a socket's free room);
// the rest is lost with the process. A reader gone for good (a closed pipe,
// a reset connection, a terminal that hung up, a Unix socket's reader that
// shut its reading side) ends the process with exit code 0, as nothing
// written after could be seen; a write out sees it, and so does the look
// the read-ahead asks for. Any other failure to write is only reported.
class PosixSink final : public OutputSink {
 public:
  // 1 MiB: a scan of 20 million records to a file took 10% less time than
  // with 64 KiB, as it makes 16 times fewer writes; 256 KiB bought half of
  // that, and through a pipe the size made no difference. Mapped, so that a
  // process short of memory still starts: in half of it, a quarter or an
  // eighth where that is all there is, and else in kSmallBufferSize, which
  // comes with the program.
  static constexpr std::size_t kBufferSize = 1024 * 1024;
  static constexpr std::size_t kSmallBufferSize = 64 * 1024;

  // Takes over descriptors `out` and `error`. SIGPIPE and SIGXFSZ are
  // ignored from now on: a reader gone is then seen as EPIPE from the
  // write, and a file grown past the size limit as EFBIG.
  PosixSink(int out, int error);
  ~PosixSink();

  // The failure every write reports when standard output is closed or open
  // for reading only; 0 when it can be written.
  std::uint16_t failure() const { return writable_ ? 0 : dos::kInvalidHandle; }
  bool is_terminal() const { return terminal_; }

  Written write_out(const std::uint8_t* bytes, std::size_t count) override;
  Transfer write_error(const std::uint8_t* bytes, std::uint16_t count) override;
  [[noreturn]] void end(std::uint8_t code) override { std::exit(code); }
  // While a write out is under way, the ending signals' handler writes
  // nothing: the reader may have any part of the bytes already.
  void hold() override { writing_.store(true); }
  void release() override { writing_.store(false); }

  // Installs the handlers of the ending signals (but for those ignored at
  // start, which stay so), which write out what `output` gathered, until
  // they are stopped; `output` must live until then.
  void watch_endings(const Output& output);
  void stop_watching_endings();

  // Ends the process if standard output's reader has gone for good. Where
  // the read may wait, waits here until the file has data, its end or an
  // error to give, and watches the reader all the while.
  void look_for_reader(const SystemFile& input, bool may_wait) override;

  // The ending signals' handler's write, as told above.
  void write_from_signal();

  std::span<std::uint8_t> buffer() { return buffer_; }

 private:
  const int out_;
  const int error_;
  bool writable_ = false;
  // Standard output's mode, when writable: its file type tells how the
  // signal handler writes without waiting.
  mode_t mode_ = 0;
  bool terminal_ = false;
  bool stream_socket_ = false;  // a look may send it no bytes
  // The output the signal handler writes out; set once, before the
  // handlers are installed.
  const Output* output_ = nullptr;
  std::atomic<bool> writing_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::span<std::uint8_t> buffer_;
  std::uint8_t small_buffer_[kSmallBufferSize];
};

// Files as descriptors, opened read-only by their whole name.
class PosixFileSystem final : public FileSystem {
 public:
  Opening open(std::string_view name) override;
};

// Standard output's display on a terminal: each byte of text is shown as
// the glyph the old PC display showed for it (code page 437, in UTF-8 where
// the locale is, else '?' outside 20h-7Eh), so that no byte can act as a
// control and every byte takes exactly one cell; the cursor is placed with
// the terminal's own controls, gathered with the text. Elsewhere nothing
// shows the output, and cursor placement adds nothing to the stream.
class TerminalDisplay final : public Display {
 public:
  explicit TerminalDisplay(bool terminal);

  bool shows_output() const override { return terminal_; }
  bool takes_writes() const override { return terminal_; }
  Transfer show(Output& output, const std::uint8_t* bytes,
                std::uint16_t count) override;
  Cursor cursor(Output& /*output*/) override { return cursor_; }
  void set_cursor(Output& output, Cursor position) override;
  // Every glyph takes one cell; CR and LF move the cursor their own way.
  const SingleCells* single_cells() const override { return &kGlyphCells; }

 private:
  // The bytes that show `byte` on the terminal; moves the cursor past it.
  std::string_view shown(std::uint8_t byte);

  // A byte's glyph, in UTF-8: every glyph lies below U+10000.
  struct Glyph {
    char bytes[3];
    std::uint8_t length;
  };

  const bool terminal_;
  Glyph glyphs_[256] = {};
  Cursor cursor_;
  bool after_cr_ = false;
};

// Threads for the scan in pieces, as many as the cores the process may
// run on. They start with SIGINT, SIGTERM and SIGHUP blocked, so that the
// handler runs on the writer's thread alone.
class PosixWorkers final : public Workers {
 public:
  unsigned count() override;

 private:
  void block_endings() override;
  void unblock_endings() override;

  sigset_t before_{};
};

struct PosixSeams {
  // Pieces of 256 KiB or 1 MiB measured no faster, for up to 1 MiB more.
  static constexpr std::size_t kPieceSize = 64 * 1024;
  PosixSink sink{STDOUT_FILENO, STDERR_FILENO};
  TerminalDisplay display{sink.is_terminal()};
  PosixFileSystem files;
  PosixWorkers workers;
};

using PosixHost = EndingHost<PosixSeams>;

}  // namespace quorvel::host
