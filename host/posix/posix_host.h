// The machine the program runs on under Linux and the other POSIX systems:
// the host made of descriptors for files, read ahead in 64 KiB pieces,
// standard output gathered in 1 MiB and the terminal's cursor. Its seams
// are built first and outlive it; the ending signals watch its output for
// as long as it lives.
#pragma once

#include <unistd.h>

#include <string_view>

#include "host/common/file_system.h"
#include "host/common/system_host.h"
#include "host/posix/posix_sink.h"
#include "host/posix/terminal_display.h"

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
