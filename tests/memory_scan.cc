// The scan of a capture on the in-memory machine, redirected, built with
// the step switched off so that every line goes the line-by-line way: the
// bytes a program's redirected scan must give. The command tail is
// "capture.txt" padded with blanks to TAIL_LENGTH bytes, which is also the
// name the machine finds the capture under, as a Windows program finds
// capture.txt under it.
//
//   memory_scan CAPTURE TAIL_LENGTH > OUTPUT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "scan_modes.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: memory_scan CAPTURE TAIL_LENGTH\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string capture((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
  std::string tail = "capture.txt";
  const std::size_t length = std::strtoul(argv[2], nullptr, 10);
  if (length > tail.size()) tail.resize(length, ' ');
  const std::string output = quorvel::testing::scan_output(
      {{tail, capture}}, tail, {65536, 65536, quorvel::testing::Screen::kNone});
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::fwrite(output.data(), 1, output.size(), stdout);
  return 0;
}
