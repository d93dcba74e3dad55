// Where Linux and the other POSIX systems start the program: the POSIX
// host, and the words after the program's name as the command tail.
#include <string>

#include "host/posix/posix_host.h"
#include "runtime/run_program.h"

// The words after the program's name, joined by single blanks, stand for
// the text typed after the name: `quorvel capture 2.txt` and
// `quorvel "capture 2.txt"` name the same file.
int main(int argc, char** argv) {
  static quorvel::host::PosixHost host;
  static std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  quorvel::run_program(host, tail);
}
