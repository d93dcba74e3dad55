// Runs the whole scan on the in-memory machine over arbitrary capture bytes,
// once with a display and once without one. Without, standard output must
// receive, with the default name, the bytes of the format's own model; with
// a display, where the progress values a later write covers at once may be
// left out, the same reports in the same order, and the erase last. The
// input's first byte chooses the machine's read-ahead and output window,
// its second the capture's name; the rest is the capture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "expected_scan.h"
#include "tests/scan_modes.h"
#include "whole_scan.h"

namespace {

// The capture's name, chosen by one byte of the input: 0 for the default
// name, and otherwise a name of 32,683 to 32,767 bytes, which holds nearly
// all the string space for the whole scan, so that the room for lines and
// fields runs out near its end.
std::string capture_name(std::uint8_t choice) {
  if (choice == 0) return "";
  return "c" + std::string(32766 - (choice - 1) / 3, 'n');
}

struct Scan {
  int code;
  std::string output;
  int open_handles;
};

Scan scan(std::uint8_t sizes, bool display, const std::string& name,
          const std::string& capture) {
  quorvel::host::MemoryMachine::Setup setup = quorvel::fuzz::setup_of(sizes);
  setup.display = display;
  quorvel::host::MemoryMachine machine(setup);
  machine.add_file(name.empty() ? "capture.txt" : name, capture);
  const int code = quorvel::fuzz::whole_scan(machine, name);
  return {code, machine.output(), machine.open_handles()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t sizes = data[0];
  const std::string name = capture_name(data[1]);
  const std::string capture(reinterpret_cast<const char*>(data) + 2, size - 2);
  const Scan shown = scan(sizes, true, name, capture);
  const Scan none = scan(sizes, false, name, capture);
  const char* fault = nullptr;
  if (shown.code != 0 || none.code != 0) {
    fault = "an exit code not 0";
  } else if (shown.open_handles != 0 || none.open_handles != 0) {
    fault = "a file left open";
  } else if (quorvel::testing::reports_of(none.output) !=
                 quorvel::testing::reports_of(shown.output) ||
             !shown.output.ends_with("    ")) {
    fault = "reports without a display differ from those with one";
  } else if (name.empty() &&
             none.output != quorvel::fuzz::expected_scan(capture)) {
    fault = "output differs from the model";
  }
  if (fault != nullptr) {
    std::fprintf(stderr, "scan of %zu bytes, name of %zu bytes: %s\n",
                 capture.size(), name.size(), fault);
    std::abort();
  }
  return 0;
}
