// For the tests and test tools that run a command as a child: with its
// standard output on one end of a socket pair, and its status as a shell
// gives it.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace quorvel::testing {

// Starts `command` (a null-ended argument list) with `ends[1]` as its
// standard output, and closes that end here. Gives the child's id, or -1.
inline pid_t start_on_socket(const int ends[2], char** command) {
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    execvp(command[0], command);
    std::_Exit(127);
  }
  close(ends[1]);
  return child;
}

// A waited-for status as a shell gives it: 128 + the signal's number when
// a signal ended the command.
inline int shell_status(int status) {
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace quorvel::testing
