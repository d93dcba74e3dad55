// Runs a command whose standard output is one end of a Unix socket pair of
// messages, SOCK_SEQPACKET or SOCK_DGRAM, and writes every message the other
// end receives, in order, to its own standard output. With a SEND_BUFFER
// other than 0, the command's end gets that send buffer (the system doubles
// it), which bounds the largest message it can send. Ends with the
// command's status (128 + the signal's number when a signal ended it), or 3
// when a message was larger than the reader could take.
//
//   message_reader seqpacket|dgram SEND_BUFFER COMMAND...
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "child_process.h"

namespace {
// Larger than any message a Unix socket's send buffer lets through.
constexpr std::size_t kRoom = 16 * 1024 * 1024;

bool write_all(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::strcmp(argv[1], "seqpacket") != 0 &&
                   std::strcmp(argv[1], "dgram") != 0)) {
    std::fprintf(stderr,
                 "usage: message_reader seqpacket|dgram SEND_BUFFER "
                 "COMMAND...\n");
    return 2;
  }
  const int type =
      std::strcmp(argv[1], "seqpacket") == 0 ? SOCK_SEQPACKET : SOCK_DGRAM;
  int ends[2];
  if (socketpair(AF_UNIX, type, 0, ends) != 0) {
    std::perror("socketpair");
    return 2;
  }
  const int send_buffer = std::atoi(argv[2]);
  if (send_buffer > 0 && setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF,
                                    &send_buffer, sizeof send_buffer) != 0) {
    std::perror("setsockopt");
    return 2;
  }
  const pid_t child = quorvel::testing::start_on_socket(ends, argv + 3);
  if (child < 0) return 2;
  std::vector<char> room(kRoom);
  bool truncated = false;
  int status = 0;
  bool ended = false;
  // A datagram pair gives no end of data when the writer goes: everything
  // it sent is queued here before it has ended, so once it has, what is
  // queued is the rest.
  for (;;) {
    msghdr message{};
    iovec into{room.data(), room.size()};
    message.msg_iov = &into;
    message.msg_iovlen = 1;
    const ssize_t n = recvmsg(ends[0], &message, MSG_DONTWAIT);
    if (n > 0) {
      if ((message.msg_flags & MSG_TRUNC) != 0) truncated = true;
      if (!write_all(room.data(), static_cast<std::size_t>(n))) return 2;
      continue;
    }
    if (n == 0 && type == SOCK_SEQPACKET) break;  // the writer has gone
    if (ended) break;
    pollfd p{ends[0], POLLIN, 0};
    poll(&p, 1, 20);
    if (waitpid(child, &status, WNOHANG) == child) ended = true;
  }
  if (!ended && waitpid(child, &status, 0) != child) return 2;
  if (truncated) {
    std::fprintf(stderr, "message_reader: a message was cut short\n");
    return 3;
  }
  return quorvel::testing::shell_status(status);
}
