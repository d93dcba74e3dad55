// Runs a command whose standard output is a TCP connection on the loopback
// and reads the other end as the test says; ends with the command's status
// (128 + the signal's number when a signal ended it).
//
//   tcp_reader reset COUNT OUT COMMAND...
//     reads COUNT bytes into OUT, then closes its end with data unread, so
//     that the connection is reset, makes the file OUT.reset, and waits for
//     the command to end;
//   tcp_reader stall OUT COMMAND...
//     reads nothing until the command ends or the file OUT.release is
//     made, then all that comes into OUT.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "child_process.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

// A connected pair of TCP sockets: [0] the accepted end, [1] the caller's.
void connect_pair(int ends[2]) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  // Small buffers, so that an end that stops reading stalls its writer soon.
  const int small = 4096;
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) !=
          0) {
    fail("listen");
  }
  ends[1] = socket(AF_INET, SOCK_STREAM, 0);
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  if (connect(ends[1], reinterpret_cast<sockaddr*>(&address), size) != 0) {
    fail("connect");
  }
  ends[0] = accept(listener, nullptr, nullptr);
  if (ends[0] < 0) fail("accept");
  close(listener);
}

// Appends up to `count` bytes read from `fd` to `out` (all of them up to
// the end when `count` is 0).
void read_into(int fd, std::FILE* out, std::size_t count) {
  char bytes[4096];
  std::size_t got = 0;
  while (count == 0 || got < count) {
    const std::size_t want =
        count == 0 ? sizeof bytes : std::min(sizeof bytes, count - got);
    const ssize_t n = read(fd, bytes, want);
    if (n <= 0) break;
    std::fwrite(bytes, 1, static_cast<std::size_t>(n), out);
    got += static_cast<std::size_t>(n);
  }
  std::fflush(out);
}

}  // namespace

int main(int argc, char** argv) {
  const bool reset = argc >= 5 && std::strcmp(argv[1], "reset") == 0;
  const bool stall = argc >= 4 && std::strcmp(argv[1], "stall") == 0;
  if (!reset && !stall) {
    std::fprintf(stderr,
                 "usage: tcp_reader reset COUNT OUT COMMAND...\n"
                 "       tcp_reader stall OUT COMMAND...\n");
    return 2;
  }
  const std::size_t count = reset ? std::strtoul(argv[2], nullptr, 10) : 0;
  std::FILE* const out = std::fopen(argv[reset ? 3 : 2], "wb");
  if (out == nullptr) fail("open");
  char** const command = argv + (reset ? 4 : 3);

  int ends[2];
  connect_pair(ends);
  const pid_t child = quorvel::testing::start_on_socket(ends, command);
  if (child < 0) fail("fork");
  if (reset) {
    read_into(ends[0], out, count);
    // Closing with unread data resets the connection; no linger makes sure.
    const linger now{1, 0};
    setsockopt(ends[0], SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(ends[0]);
    std::fclose(std::fopen((std::string(argv[3]) + ".reset").c_str(), "w"));
  }
  int status = 0;
  bool ended = false;
  if (stall) {
    const std::string release = std::string(argv[2]) + ".release";
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           access(release.c_str(), F_OK) != 0) {
      usleep(10000);
    }
    read_into(ends[0], out, 0);
  }
  if (!ended) waitpid(child, &status, 0);
  return quorvel::testing::shell_status(status);
}
