// Where Linux and the other POSIX systems start the program on the POSIX
// host. The words after the program's name, joined by single blanks, stand
// for the text typed after it: `quorvel capture 2.txt` and
// `quorvel "capture 2.txt"` name the same file.
#include <string_view>

#include "host/common/allocation.h"
#include "host/posix/posix_host.h"
#include "runtime/run_program.h"

int main(int argc, char** argv) {
  static quorvel::host::PosixHost host;
  std::size_t length = 0;
  // With no memory for the tail, the program ends at once with exit code
  // 0, having written nothing, as on DOS when DOS gives it too little.
  static const auto tail = quorvel::host::joined_words(argc, argv, length);
  if (!tail) host.end_process(0);
  quorvel::run_program(host, std::string_view(tail.get(), length));
}
