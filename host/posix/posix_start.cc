// Where Linux and the other POSIX systems start the program on the POSIX
// host. The words after the program's name, joined by single blanks, stand
// for the text typed after it: `quorvel capture 2.txt` and
// `quorvel "capture 2.txt"` name the same file.
#include <cstring>
#include <string_view>

#include "host/common/allocation.h"
#include "host/posix/posix_host.h"
#include "runtime/run_program.h"

int main(int argc, char** argv) {
  static quorvel::host::PosixHost host;
  std::size_t size = 0;
  for (int i = 1; i < argc; ++i) size += std::strlen(argv[i]) + 1;
  // With no memory for the tail, the program ends at once with exit code
  // 0, having written nothing, as on DOS when DOS gives it too little.
  static const auto tail = quorvel::host::make_array_or_null<char>(size + 1);
  if (!tail) host.end_process(0);
  char* at = tail.get();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) *at++ = ' ';
    at = stpcpy(at, argv[i]);  // at the NUL it wrote, for the next blank
  }
  quorvel::run_program(host, std::string_view(tail.get(), at));
}
