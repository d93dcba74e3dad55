// Runs the whole scan on the in-memory machine over arbitrary capture bytes
// and checks the redirected stream against the format's own model. The
// input's first byte chooses the machine's read-ahead and output window; the
// rest is the capture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "expected_scan.h"
#include "whole_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::string capture(reinterpret_cast<const char*>(data) + 1, size - 1);
  quorvel::host::MemoryMachine machine(quorvel::fuzz::setup_of(data[0]));
  machine.add_file("capture.txt", capture);
  const int code = quorvel::fuzz::whole_scan(machine);
  if (code != 0 || machine.output() != quorvel::fuzz::expected_scan(capture) ||
      machine.open_handles() != 0) {
    std::fprintf(
        stderr,
        "scan of %zu bytes: exit %d, output differs or file left open\n", size,
        code);
    std::abort();
  }
  return 0;
}
