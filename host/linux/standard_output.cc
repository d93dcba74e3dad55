#include "host/linux/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/linux/dos_codes.h"

namespace quorvel::host {

namespace {

// The handler reads it, and through it the window's end of the gathered
// bytes: both are lock-free atomics, as a handler may touch.
std::atomic<StandardOutput*> the_output{nullptr};
static_assert(std::atomic<StandardOutput*>::is_always_lock_free);
static_assert(std::atomic<std::uint8_t*>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_ending_signal(int signal_number) {
  const int saved = errno;
  if (StandardOutput* out = the_output.load()) out->write_from_signal();
  // SA_RESETHAND made the signal's action the default again and SA_NODEFER
  // left it unblocked, so this ends the process here, as the signal would
  // have; a second signal of the kind does the same during the handler.
  std::raise(signal_number);
  errno = saved;
}

void install_signal_handlers() {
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

[[noreturn]] void reader_gone() { std::_Exit(0); }

}  // namespace

namespace {
// The large buffer, or null where the process may map no more memory.
std::uint8_t* map_buffer(std::size_t size) {
  void* const bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return bytes == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(bytes);
}
}  // namespace

StandardOutput::StandardOutput(int fd, OutputWindow& window)
    : fd_(fd), window_(window), buffer_(map_buffer(kBufferSize)) {
  if (buffer_ != nullptr) {
    buffer_end_ = buffer_ + kBufferSize;
  } else {
    buffer_ = small_buffer_;
    buffer_end_ = small_buffer_ + kSmallBufferSize;
  }
  const int flags = fcntl(fd_, F_GETFL);
  struct stat st {};
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(fd_, &st) != 0) {
    // Closed, or open for reading only: every write fails, as it would
    // on the descriptor.
    failed_ = dos::kInvalidHandle;
  } else if (S_ISREG(st.st_mode)) {
    way_ = Way::kWrite;
  } else if (S_ISSOCK(st.st_mode)) {
    way_ = Way::kSend;
    int type = 0;
    socklen_t size = sizeof type;
    stream_socket_ = getsockopt(fd_, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
                     type == SOCK_STREAM;
  } else if (S_ISFIFO(st.st_mode)) {
    way_ = Way::kSplice;
  }
  if (failed_ == 0 && isatty(fd_) == 1) glyphs_.emplace(locale_is_utf8());
  // Bytes shown on a terminal, and writes after a failure, go the long way.
  window_.place(buffer_, buffer_end_);
  if (failed_ == 0 && !glyphs_) window_.open(kStandardOutput);
  // A reader that went away is seen as EPIPE from the write, and a file
  // grown past the size limit as EFBIG: a short write, not the end.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  the_output.store(this);
  install_signal_handlers();
}

StandardOutput::~StandardOutput() {
  StandardOutput* self = this;
  the_output.compare_exchange_strong(self, nullptr);
  flush();
  if (buffer_ != small_buffer_) munmap(buffer_, kBufferSize);
}

void StandardOutput::note_failure(int error_number) {
  const bool full =
      error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
  failed_ = full ? kFull : dos_code_for_write(error_number);
  window_.close();  // every later write must report it
}

void StandardOutput::flush() {
  const std::uint8_t* const end = window_.next();
  if (end == buffer_) return;
  writing_.store(true);
  for (const std::uint8_t* at = buffer_; at < end;) {
    const ssize_t n = ::write(fd_, at, static_cast<std::size_t>(end - at));
    const int error_number = n < 0 ? errno : ENOSPC;
    if (n > 0) {
      at += n;
    } else if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
      // Someone made the stream non-blocking: wait as a write would.
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, -1);
    } else if (error_number == EPIPE || error_number == ECONNRESET ||
               (error_number == EIO && glyphs_)) {
      // A terminal gives EIO once it has hung up (its window was closed),
      // and for good.
      reader_gone();
    } else if (error_number != EINTR) {
      note_failure(error_number);
      break;
    }
  }
  window_.restart_at(buffer_);
  writing_.store(false);
}

void StandardOutput::write_from_signal() {
  if (writing_.load()) return;
  const std::uint8_t* bytes = buffer_;
  auto count = static_cast<std::size_t>(window_.next() - buffer_);
  while (count > 0) {
    ssize_t n = -1;
    if (way_ == Way::kWrite) {
      n = ::write(fd_, bytes, count);
    } else if (way_ == Way::kSend) {
      n = ::send(fd_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (way_ == Way::kSplice) {
      iovec piece{const_cast<std::uint8_t*>(bytes), count};
      n = ::vmsplice(fd_, &piece, 1, SPLICE_F_NONBLOCK);
    }
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

void StandardOutput::before_reading(int input_fd, bool may_wait) {
  // A look costs a system call: 3% of a scan that only reads, were it made
  // at every read ahead.
  if (!may_wait && ++read_aheads_unlooked_ < kReadAheadsPerLook) return;
  read_aheads_unlooked_ = 0;
  // Standard output is asked for no event: poll reports its reader going
  // away (POLLERR on a pipe, POLLHUP on a socket or terminal) whatever is
  // asked. A write that failed for another reason (a full device, say) says
  // nothing of the reader, so it is still watched; only a descriptor that
  // was never open for writing is not.
  pollfd p[2] = {{failed_ != dos::kInvalidHandle ? fd_ : -1, 0, 0},
                 {may_wait ? input_fd : -1, POLLIN, 0}};
  // A Unix socket's reader that shut its reading side raises no poll
  // event; a send of no bytes, which writes none, fails for it with EPIPE.
  // On a stream socket only: elsewhere it would send an empty message.
  if (stream_socket_ && failed_ != dos::kInvalidHandle &&
      ::send(fd_, nullptr, 0, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
      (errno == EPIPE || errno == ECONNRESET)) {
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

void StandardOutput::append(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (window_.next() == buffer_end_) flush();
    const std::size_t n =
        window_.put(reinterpret_cast<const std::uint8_t*>(bytes), count);
    bytes += n;
    count -= n;
  }
}

void StandardOutput::append_control(std::string_view sequence) {
  append(sequence.data(), sequence.size());
}

void StandardOutput::append_shown(std::uint8_t byte) {
  if (byte == '\r') {
    append_control("\r");
    cursor_.column = 0;
  } else if (byte == '\n') {
    // A line feed goes one row down and keeps the column; after a CR the
    // terminal's own newline does that, elsewhere the index control does.
    append_control(after_cr_ ? "\n"
                             : "\x1b"
                               "D");
    ++cursor_.row;
  } else {
    const std::string_view glyph = glyphs_->of(byte);
    append(glyph.data(), glyph.size());
    ++cursor_.column;
  }
  after_cr_ = byte == '\r';
}

Transfer StandardOutput::write(const std::uint8_t* bytes, std::uint16_t count) {
  if (failed_ == 0 && !glyphs_) {
    append(reinterpret_cast<const char*>(bytes), count);
  } else if (failed_ == 0) {
    for (std::uint16_t i = 0; i < count; ++i) append_shown(bytes[i]);
  }
  // A failure from before, or one met while making room by writing out
  // earlier bytes.
  if (failed_ == kFull) return {0, 0};
  if (failed_ != 0) return {failed_, 0};
  return {0, count};
}

void StandardOutput::set_cursor(Cursor position) {
  // After a failure nothing more reaches the terminal, controls included.
  if (!glyphs_ || failed_ != 0) {
    cursor_ = position;
    return;
  }
  char sequence[16];
  if (position.row != cursor_.row) {
    const int rows = position.row - cursor_.row;
    const int n = std::snprintf(sequence, sizeof sequence, "\x1b[%d%c",
                                rows > 0 ? rows : -rows, rows > 0 ? 'B' : 'A');
    append(sequence, static_cast<std::size_t>(n));
  }
  append_control("\r");
  if (position.column > 0) {
    const int n =
        std::snprintf(sequence, sizeof sequence, "\x1b[%dC", position.column);
    append(sequence, static_cast<std::size_t>(n));
  }
  cursor_ = position;
  after_cr_ = position.column == 0;
}

}  // namespace quorvel::host
