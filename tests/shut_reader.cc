// Runs a command whose standard output is a Unix stream socket; the other
// end reads COUNT bytes, then shuts its reading side and reads no more.
// Ends with the command's status (128 + the signal's number when a signal
// ended it).
//
//   shut_reader COUNT COMMAND...
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    execvp(argv[2], argv + 2);
    std::_Exit(127);
  }
  close(ends[1]);
  char byte;
  for (long left = std::atol(argv[1]); left > 0; --left) {
    if (read(ends[0], &byte, 1) != 1) break;
  }
  if (shutdown(ends[0], SHUT_RD) != 0) std::perror("shutdown");
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 2;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
