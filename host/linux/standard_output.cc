#include "host/linux/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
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

// Signals stay blocked while the main flow writes, so that a handler never
// writes bytes that a write cut short by the signal already delivered.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

StandardOutput::StandardOutput(int fd, OutputWindow& window)
    : fd_(fd), window_(window) {
  if (fcntl(fd_, F_GETFD) == -1) failed_ = dos::kInvalidHandle;
  if (isatty(fd_) == 1) glyphs_.emplace(locale_is_utf8());
  // Bytes shown on a terminal, and writes after a failure, go the long way.
  window_.place(buffer_, buffer_ + kBufferSize);
  if (failed_ == 0 && !glyphs_) window_.open(kStandardOutput);
  // A reader that went away must not end the process: the write reports it.
  std::signal(SIGPIPE, SIG_IGN);
  the_output = this;
  install_signal_handlers();
}

StandardOutput::~StandardOutput() {
  flush();
  the_output = nullptr;
}

void StandardOutput::note_failure(int error_number) {
  const bool full =
      error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
  failed_ = full ? kFull : dos_code_for_write(error_number);
  window_.close();  // every later write must report it
}

void StandardOutput::write_out(std::size_t upto) {
  while (written_ < upto && failed_ == 0) {
    const ssize_t n = ::write(fd_, buffer_ + written_, upto - written_);
    if (n > 0) {
      written_ = written_ + static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      note_failure(n == 0 ? ENOSPC : errno);
    }
  }
}

void StandardOutput::flush() {
  if (pending() == 0) return;
  EndingSignalsBlocked blocked;
  write_out(pending());
  written_ = 0;
  window_.restart_at(buffer_);
}

void StandardOutput::flush_from_signal() { write_out(pending()); }

void StandardOutput::append(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (pending() == kBufferSize) flush();
    std::uint8_t* const next = window_.next();
    const std::size_t n = std::min(count, kBufferSize - pending());
    std::memcpy(next, bytes, n);
    window_.advance_to(next + n);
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
