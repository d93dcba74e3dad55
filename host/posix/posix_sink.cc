#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "host/common/allocation.h"
#include "host/common/system_error_codes.h"
#include "host/posix/posix_calls.h"
#include "host/posix/posix_host.h"

namespace quorvel::host {

namespace {

// The handler reads it, and through it the output window's end of the
// gathered bytes: both lock-free atomics, as a handler may touch.
std::atomic<PosixSink*> the_sink{nullptr};
static_assert(std::atomic<PosixSink*>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_ending_signal(int signal_number) {
  const int saved = errno;
  if (PosixSink* sink = the_sink.load()) sink->write_from_signal();
  // SA_RESETHAND made the signal's action the default again and SA_NODEFER
  // left it unblocked, so this ends the process here, as the signal would
  // have; a second signal of the kind does the same during the handler.
  std::raise(signal_number);
  errno = saved;
}

[[noreturn]] void reader_gone() { std::_Exit(0); }

// Into a pipe's free room, and no more.
ssize_t write_to_pipe_without_waiting(int fd,
                                      std::span<const std::uint8_t> bytes) {
#if defined(QUORVEL_HAS_VMSPLICE)
  iovec piece{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
  return ::vmsplice(fd, &piece, 1, SPLICE_F_NONBLOCK);
#else
  // The descriptor's flags are shared with every process that has it, so
  // it is not made non-blocking: a pipe that polls writable has room for
  // PIPE_BUF bytes at least, which one write then puts there whole.
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return -1;
  return ::write(fd, bytes.data(),
                 std::min<std::size_t>(bytes.size(), PIPE_BUF));
#endif
}

}  // namespace

PosixSink::PosixSink(int out, int error) : out_(out), error_(error) {
  const auto mapped =
      largest_buffer(kBufferSize, 2 * kSmallBufferSize, [](std::size_t size) {
        void* const p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return static_cast<std::uint8_t*>(p == MAP_FAILED ? nullptr : p);
      });
  buffer_ = mapped.memory != nullptr ? std::span(mapped.memory, mapped.size)
                                     : std::span<std::uint8_t>(small_buffer_);
  const int flags = fcntl(out_, F_GETFL);
  struct stat st {};
  // Closed, or open for reading only, it is not writable: each write fails
  // as on the descriptor.
  writable_ =
      flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(out_, &st) == 0;
  if (writable_) mode_ = st.st_mode;
  if (S_ISSOCK(mode_)) {
    int type = 0;
    socklen_t size = sizeof type;
    stream_socket_ = getsockopt(out_, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
                     type == SOCK_STREAM;
  }
  terminal_ = writable_ && isatty(out_) == 1;
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

PosixSink::~PosixSink() {
  stop_watching_endings();
  if (buffer_.data() != small_buffer_) munmap(buffer_.data(), buffer_.size());
}

void PosixSink::stop_watching_endings() {
  // The handlers stay, and end the process as the signals would.
  PosixSink* self = this;
  the_sink.compare_exchange_strong(self, nullptr);
}

void PosixSink::watch_endings(const Output& output) {
  output_ = &output;
  the_sink.store(this);
  for (int s : kEndingSignals) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // e.g. nohup: stay immune
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    // The first of them decides the status the process ends with.
    for (int other : kEndingSignals) {
      if (other != s) sigaddset(&sa.sa_mask, other);
    }
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(s, &sa, nullptr);
  }
}

OutputSink::Written PosixSink::write_out(const std::uint8_t* bytes,
                                         std::size_t count) {
  for (;;) {
    const ssize_t n = posix_calls.write(out_, bytes, count);
    if (n >= 0) return {0, static_cast<std::size_t>(n)};
    const int error_number = errno;
    if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
      // Someone made the stream non-blocking: wait as a write would.
      pollfd p{out_, POLLOUT, 0};
      poll(&p, 1, -1);
    } else if (reader_gone_for_good(error_number) ||
               (error_number == EIO && terminal_)) {
      // A terminal gives EIO once it has hung up (its window was closed),
      // and for good.
      reader_gone();
    } else if (error_number != EINTR) {
      if (device_is_full(error_number)) return {0, 0};
      // A message socket refuses a message larger than its send buffer.
      return {dos_code_for_write(error_number), 0,
              error_number == EMSGSIZE ? Written::Stop::kTooLarge
                                       : Written::Stop::kNone};
    }
  }
}

Transfer PosixSink::write_error(const std::uint8_t* bytes,
                                std::uint16_t count) {
  const ssize_t n = posix_calls.write(error_, bytes, count);
  if (n < 0) return {dos_code_for_write(errno), 0};
  return {0, static_cast<std::uint16_t>(n)};
}

void PosixSink::write_from_signal() {
  if (writing_.load() || output_ == nullptr) return;
  std::size_t message = output_->message_size();
  for (auto left = output_->unwritten(); !left.empty();) {
    // A terminal's or another device's write may wait: none is made there.
    ssize_t n = -1;
    if (S_ISREG(mode_)) {
      // A regular file's write never waits for a reader.
      n = ::write(out_, left.data(), left.size());
    } else if (S_ISSOCK(mode_)) {
      const std::size_t size = std::min(left.size(), message);
      n = ::send(out_, left.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EMSGSIZE && smaller_message(size) != 0) {
        message = smaller_message(size);
        continue;
      }
    } else if (S_ISFIFO(mode_)) {
      n = write_to_pipe_without_waiting(out_, left);
    }
    if (n <= 0) return;
    left = left.subspan(static_cast<std::size_t>(n));
  }
}

void PosixSink::look_for_reader(const SystemFile& input, bool may_wait) {
  // Standard output is asked for no event: poll reports its reader going
  // away (POLLERR on a pipe, POLLHUP on a socket or terminal) whatever is
  // asked. It is watched after a failed write too (a full device says
  // nothing of the reader), unless it was never open for writing.
  pollfd p[2] = {{writable_ ? out_ : -1, 0, 0},
                 {may_wait ? input.descriptor() : -1, POLLIN, 0}};
  // A Unix socket's reader that shut its reading side raises no poll
  // event; a send of no bytes, which writes none, fails for it with EPIPE.
  // On a stream socket only: elsewhere it would send an empty message.
  if (stream_socket_ &&
      ::send(out_, nullptr, 0, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
      reader_gone_for_good(errno)) {
    reader_gone();
  }
  for (;;) {
    const int ready = poll(p, 2, may_wait ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;  // nothing to tell, or the read will tell
    if ((p[0].revents & (POLLERR | POLLHUP)) != 0) reader_gone();
    if (p[1].revents != 0 || !may_wait) return;
  }
}

unsigned PosixWorkers::count() {
#if defined(__linux__)
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0)
    return static_cast<unsigned>(CPU_COUNT(&cores));
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

void PosixWorkers::block_endings() {
  sigset_t endings;
  sigemptyset(&endings);
  for (int s : kEndingSignals) sigaddset(&endings, s);
  pthread_sigmask(SIG_BLOCK, &endings, &before_);
}

void PosixWorkers::unblock_endings() {
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace quorvel::host
