#include "host/windows/windows_host.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace quorvel::host {

WindowsSeams::WindowsSeams() : sink(GetStdHandle(STD_OUTPUT_HANDLE)) {
  // The host writes through the system, but anything the C run-time writes
  // goes out as it is too: no CR is put before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

WindowsHost::WindowsHost()
    : SystemHost({files, sink, display}, sink.buffer(), kPieceSize,
                 sink.failure()) {
  sink.end_on_events(output());
}

}  // namespace quorvel::host
