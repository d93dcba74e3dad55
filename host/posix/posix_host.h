// The machine the program runs on under Linux and the other POSIX systems:
// the host made of descriptors for files, read ahead in 64 KiB pieces,
// standard output gathered in 1 MiB and the terminal's cursor. Its seams
// are built first and outlive it; the ending signals watch its output for
// as long as it lives.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "host/common/display.h"
#include "host/common/file_system.h"
#include "host/common/system_host.h"
#include "host/posix/posix_sink.h"

namespace quorvel::host {

// Files as descriptors, opened read-only by their whole name. A read ahead
// of one first goes by the sink's before_reading, where a read that may wait
// (a pipe, FIFO, terminal or device) waits, watching the reader.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(PosixSink& sink) : sink_(sink) {}
  Opening open(std::string_view name) override;

 private:
  PosixSink& sink_;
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

struct PosixSeams {
  PosixSink sink{STDOUT_FILENO, STDERR_FILENO};
  TerminalDisplay display{sink.is_terminal()};
  PosixFileSystem files{sink};
};

class PosixHost final : private PosixSeams, public SystemHost {
 public:
  // Pieces of 256 KiB or 1 MiB measured no faster, for up to 1 MiB more.
  static constexpr std::size_t kPieceSize = 64 * 1024;
  PosixHost()
      : SystemHost({files, sink, display}, sink.buffer(), kPieceSize,
                   sink.failure()) {
    sink.end_on_signals(output());
  }
  ~PosixHost() { sink.stop_ending_on_signals(); }
};

}  // namespace quorvel::host
