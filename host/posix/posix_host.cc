/*
 * Builds the common host over the descriptor seams, then arms the ending signals, whose handler
 * needs the finished output.
 */
#include "host/posix/posix_host.h"

#include <unistd.h>

namespace quorvel::host {

PosixSeams::PosixSeams()
    : sink(STDOUT_FILENO, STDERR_FILENO),
      display(sink.is_terminal()),
      files(sink) {}

PosixHost::PosixHost()
    : SystemHost({files, sink, display}, sink.buffer(), kPieceSize,
                 sink.failure()) {
  sink.end_on_signals(output());
}

}  // namespace quorvel::host
