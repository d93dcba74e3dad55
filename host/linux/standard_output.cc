#include "host/linux/standard_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/linux/dos_codes.h"

namespace quorvel::host {

namespace {

StandardOutput* the_output = nullptr;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_ending_signal(int signal_number) {
  const int saved = errno;
  if (the_output != nullptr) the_output->flush_from_signal();
  // The handler was reset to the default on entry, so this ends the process
  // as the signal would have.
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
    for (int other : kEndingSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(s, &sa, nullptr);
  }
}

// The ending signals are held off only across one write that cannot wait,
// and across the bookkeeping after it, so that a handler never writes bytes
// again that the write it interrupted already delivered.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// The pseudo-terminal multiplexer, whose every opening makes a new
// terminal: a second opening of it would not reach this one.
bool is_pty_multiplexer(const struct stat& st) {
  return major(st.st_rdev) == 5 && minor(st.st_rdev) == 2;
}

// A second opening of the pipe, FIFO or terminal on `fd`, non-blocking; -1
// when the system will not give one.
int open_nonblocking_twin(int fd) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

StandardOutput::StandardOutput(int fd, OutputWindow& window)
    : fd_(fd), window_(window) {
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    failed_ = dos::kInvalidHandle;
  } else if (S_ISSOCK(st.st_mode)) {
    way_ = Way::kSocket;
  } else if (S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd_) == 1 &&
                                      !is_pty_multiplexer(st))) {
    nonblocking_fd_ = open_nonblocking_twin(fd_);
    way_ = nonblocking_fd_ >= 0 ? Way::kOwnOpening : Way::kTakeTurns;
  }
  if (failed_ == 0 && isatty(fd_) == 1) glyphs_.emplace(locale_is_utf8());
  // Bytes shown on a terminal, and writes after a failure, go the long way.
  window_.place(buffer_, buffer_ + kBufferSize);
  if (failed_ == 0 && !glyphs_) window_.open(kStandardOutput);
  // A reader that went away is seen as EPIPE from the write, and a file
  // grown past the size limit as EFBIG: a short write, not the end.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  the_output = this;
  install_signal_handlers();
}

StandardOutput::~StandardOutput() {
  flush();
  the_output = nullptr;
  if (nonblocking_fd_ >= 0) ::close(nonblocking_fd_);
}

void StandardOutput::reader_gone() { std::_Exit(0); }

void StandardOutput::note_failure(int error_number) {
  const bool full =
      error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
  failed_ = full ? kFull : dos_code_for_write(error_number);
  window_.close();  // every later write must report it
}

ssize_t StandardOutput::attempt(const std::uint8_t* bytes, std::size_t count) {
  switch (way_) {
    case Way::kSocket:
      return ::send(fd_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    case Way::kOwnOpening:
      return ::write(nonblocking_fd_, bytes, count);
    case Way::kTakeTurns:
      // Once poll has found a pipe writable, it takes this much at once.
      return ::write(fd_, bytes, std::min<std::size_t>(count, PIPE_BUF));
    case Way::kPlain:
      break;
  }
  return ::write(fd_, bytes, count);
}

void StandardOutput::wait_until_writable() {
  pollfd p{fd_, POLLOUT, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

void StandardOutput::write_out(std::size_t upto) {
  while (written_ < upto && failed_ == 0) {
    if (way_ == Way::kTakeTurns) wait_until_writable();
    ssize_t n;
    int error_number;
    {
      const EndingSignalsHeld held;
      n = attempt(buffer_ + written_, upto - written_);
      error_number = errno;
      if (n > 0) written_ = written_ + static_cast<std::size_t>(n);
    }
    if (n > 0 || (n < 0 && error_number == EINTR)) continue;
    if (n < 0 && (error_number == EAGAIN || error_number == EWOULDBLOCK)) {
      wait_until_writable();  // where an ending signal ends the process
    } else if (n < 0 && error_number == EPIPE) {
      reader_gone();
    } else {
      note_failure(n == 0 ? ENOSPC : error_number);
    }
  }
}

void StandardOutput::flush() {
  if (pending() == 0) return;
  write_out(pending());
  const EndingSignalsHeld held;
  written_ = 0;
  window_.restart_at(buffer_);
}

void StandardOutput::flush_from_signal() {
  const std::size_t upto = pending();
  if (written_ >= upto || failed_ != 0) return;
  // Whatever the reader does not take now is lost with the process.
  if (way_ != Way::kTakeTurns) {
    const ssize_t n = attempt(buffer_ + written_, upto - written_);
    if (n > 0) written_ = written_ + static_cast<std::size_t>(n);
    return;
  }
  // A piece at a time, for as long as the stream has room for one.
  pollfd p{fd_, POLLOUT, 0};
  while (written_ < upto && poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
    const ssize_t n = attempt(buffer_ + written_, upto - written_);
    if (n <= 0) return;
    written_ = written_ + static_cast<std::size_t>(n);
  }
}

void StandardOutput::wait_for_input(int input_fd) {
  // Standard output is watched only for its reader going away: poll
  // reports that whatever events are asked for.
  pollfd p[2] = {{input_fd, POLLIN, 0}, {failed_ == 0 ? fd_ : -1, 0, 0}};
  for (;;) {
    const int ready = poll(p, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;  // the read will tell
    if ((p[1].revents & (POLLERR | POLLHUP)) != 0) reader_gone();
    if (p[0].revents != 0) return;
  }
}

void StandardOutput::append(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (pending() == kBufferSize) flush();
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
  if (!glyphs_) return;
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
