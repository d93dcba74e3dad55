// Runs a command whose standard output is a Unix stream socket; the other
// end reads COUNT bytes, then shuts its reading side and reads no more.
// Ends with the command's status (128 + the signal's number when a signal
// ended it).
//
//   shut_reader COUNT COMMAND...
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

#include "child_process.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: shut_reader COUNT COMMAND...\n");
    return 2;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    std::perror("socketpair");
    return 2;
  }
  const pid_t child = quorvel::testing::start_on_socket(ends, argv + 2);
  char byte;
  for (long left = std::atol(argv[1]); left > 0; --left) {
    if (read(ends[0], &byte, 1) != 1) break;
  }
  if (shutdown(ends[0], SHUT_RD) != 0) std::perror("shutdown");
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 2;
  return quorvel::testing::shell_status(status);
}
