#include "host/windows/standard_output.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "host/common/code_page_437.h"
#include "host/windows/dos_codes.h"
#include "host/windows/pipe_state.h"

namespace quorvel::host {

namespace {

std::atomic<StandardOutput*> the_output{nullptr};
// Control handlers that may be using the output: its destructor waits for
// them to leave.
std::atomic<int> handlers_inside{0};

// Runs on a thread the system starts for the event. Returning FALSE hands
// the event on, at last to the system's default, which ends the process.
BOOL WINAPI on_console_event(DWORD /*event*/) {
  ++handlers_inside;
  if (StandardOutput* out = the_output.load()) out->flush_for_ending();
  --handlers_inside;
  return FALSE;
}

// The console takes at most this many cells in one write.
constexpr std::size_t kMostCellsPerWrite = 8 * 1024;

}  // namespace

StandardOutput::StandardOutput(void* out, OutputWindow& window)
    : out_(out == INVALID_HANDLE_VALUE ? nullptr : out), window_(window) {
  DWORD mode = 0;
  if (out_ == nullptr) {
    failed_ = dos::kInvalidHandle;
  } else {
    console_ = GetConsoleMode(out_, &mode) != 0;
    pipe_ = !console_ && GetFileType(out_) == FILE_TYPE_PIPE;
  }
  // Bytes shown on the console, and writes after a failure, go the long way.
  window_.place(bytes_, bytes_ + kBufferSize);
  if (failed_ == 0 && !console_) window_.open(kStandardOutput);
  the_output.store(this);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

StandardOutput::~StandardOutput() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  StandardOutput* self = this;
  the_output.compare_exchange_strong(self, nullptr);
  // A handler that took the output before may still wait for the lock or
  // write: the lock and the buffers must outlive it. (seq_cst: a handler
  // that comes in after this look finds no output.)
  while (handlers_inside.load() != 0) Sleep(1);
  flush();
}

void StandardOutput::note_failure(unsigned long error) {
  // Nobody reads what follows: the scan ends here, as it would have
  // ended had the reader stayed to read it all. At once, as the lock may
  // be held: nothing else is to be written. But not once a console event
  // is ending the process: the system's default gives the exit code then,
  // whether or not the reader has gone.
  if (reader_went_away(error) && !ending_.load()) {
    TerminateProcess(GetCurrentProcess(), 0);
  }
  failed_ = device_is_full(error) ? kFull : dos_code_for_write(error);
}

void StandardOutput::write_out_bytes() {
  const std::size_t upto = pending();
  while (written_ < upto && failed_ == 0) {
    const DWORD count = static_cast<DWORD>(upto - written_);
    DWORD n = 0;
    if (!WriteFile(out_, bytes_ + written_, count, &n, nullptr)) {
      note_failure(GetLastError());
    } else if (n == 0) {
      note_failure(ERROR_DISK_FULL);
    } else {
      written_ += n;
    }
  }
}

void StandardOutput::write_cells(const wchar_t* cells, std::size_t count) {
  while (count > 0 && failed_ == 0) {
    const DWORD chunk = static_cast<DWORD>(std::min(count, kMostCellsPerWrite));
    DWORD n = 0;
    if (!WriteConsoleW(out_, cells, chunk, &n, nullptr)) {
      note_failure(GetLastError());
    } else if (n == 0) {
      note_failure(ERROR_WRITE_FAULT);
    } else {
      cells += n;
      count -= n;
    }
  }
}

void StandardOutput::write_out_cells() {
  write_cells(cells_, cells_pending_);
  cells_pending_ = 0;
}

void StandardOutput::write_out() {
  if (ending_.load()) return;
  if (console_) {
    write_out_cells();
  } else if (pending() > 0) {
    write_out_bytes();
    written_ = 0;
    window_.restart_at(bytes_);
  }
  // Every later write must report a failure. The window is the main flow's
  // alone, so the control handler's thread leaves it as it is.
  if (failed_ != 0) window_.close();
}

void StandardOutput::flush() {
  const std::lock_guard<std::timed_mutex> held(lock_);
  write_out();
}

void StandardOutput::before_reading(bool may_wait) {
  if (may_wait || console_) flush();
  if (!may_wait && ++reads_unlooked_ < kReadsPerLook) return;
  reads_unlooked_ = 0;
  if (!pipe_) return;
  switch (other_end_of(out_)) {
    case PipeEnd::kThere:
      return;
    case PipeEnd::kUnknown:
      pipe_ = false;  // the same handle will not tell later either
      return;
    case PipeEnd::kGone: {
      // As a write would have found it: "the pipe is being closed".
      const std::lock_guard<std::timed_mutex> held(lock_);
      note_failure(ERROR_NO_DATA);
      return;
    }
  }
}

void StandardOutput::flush_for_ending() {
  // From here on the main flow writes nothing more, and a second event
  // nothing at all.
  if (ending_.exchange(true)) return;
  // The main flow holds the lock for as long as a write takes, and a write
  // to a reader that has stopped reading never ends: then what was
  // gathered is lost with the process rather than the event waiting for
  // ever, which would keep Ctrl+C from ending the program.
  std::unique_lock<std::timed_mutex> held(lock_,
                                          std::chrono::milliseconds(200));
  if (!held.owns_lock()) return;
  if (console_) {
    write_out_cells();
  } else {
    write_out_bytes();
  }
}

void StandardOutput::append_bytes(const std::uint8_t* bytes,
                                  std::size_t count) {
  while (count > 0) {
    if (pending() == kBufferSize) {
      {
        const std::lock_guard<std::timed_mutex> held(lock_);
        write_out();
      }
      // Nothing more goes out once the process is ending.
      if (pending() == kBufferSize) return;
    }
    const std::size_t n = window_.put(bytes, count);
    bytes += n;
    count -= n;
  }
}

void StandardOutput::lone_line_feed() {
  // The console's own line feed also returns to the left edge: go one row
  // down that way, then back to the column the cursor stood in.
  if (!read_console_cursor()) return;
  const short column = console_column_;
  write_cells(L"\n", 1);
  answer_holds_ = false;
  if (!read_console_cursor()) return;
  SetConsoleCursorPosition(out_, COORD{column, console_row_});
  answer_holds_ = false;
}

void StandardOutput::append_shown(std::uint8_t byte) {
  if (byte == '\n' && !after_cr_) {
    lone_line_feed();
  } else {
    if (cells_pending_ == kBufferSize) write_out_cells();
    cells_[cells_pending_++] =
        byte == '\r' || byte == '\n'
            ? static_cast<wchar_t>(byte)
            : static_cast<wchar_t>(code_page_437_glyph(byte));
  }
  after_cr_ = byte == '\r';
}

Transfer StandardOutput::write(const std::uint8_t* bytes, std::uint16_t count) {
  if (console_) {
    const std::lock_guard<std::timed_mutex> held(lock_);
    if (failed_ == 0 && !ending_.load()) {
      answer_holds_ = false;
      for (std::uint16_t i = 0; i < count; ++i) append_shown(bytes[i]);
    }
  } else if (failed_ == 0) {
    append_bytes(bytes, count);
  }
  // A failure from before, or one met while making room by writing out
  // earlier bytes.
  const std::uint16_t failed = failed_;
  if (failed == kFull) return {0, 0};
  if (failed != 0) return {failed, 0};
  return {0, count};
}

bool StandardOutput::read_console_cursor() {
  write_out_cells();
  if (answer_holds_) return true;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out_, &info)) return false;
  console_column_ = info.dwCursorPosition.X;
  console_row_ = info.dwCursorPosition.Y;
  // The display the old program drew on is the console's window; the
  // buffer behind it may hold thousands of rows.
  reported_row_ = static_cast<std::uint8_t>(
      std::clamp(console_row_ - info.srWindow.Top, 0, 255));
  answer_holds_ = true;
  return true;
}

Cursor StandardOutput::cursor() {
  const std::lock_guard<std::timed_mutex> held(lock_);
  if (!console_ || !read_console_cursor()) return {};
  return {reported_row_,
          static_cast<std::uint8_t>(std::min<short>(console_column_, 255))};
}

void StandardOutput::set_cursor(Cursor position) {
  const std::lock_guard<std::timed_mutex> held(lock_);
  if (!console_ || ending_.load() || !read_console_cursor()) return;
  // Rows move by their difference from the row last reported, so a move
  // within the row comes back to exactly the console's row.
  const short row = static_cast<short>(
      console_row_ + static_cast<std::int8_t>(position.row - reported_row_));
  answer_holds_ = false;
  if (row == console_row_ && position.column == 0) {
    // The console's CR does just that, and goes out with the text that
    // follows: one call to the console fewer for every progress value.
    cells_[cells_pending_++] = L'\r';
    after_cr_ = true;
    return;
  }
  SetConsoleCursorPosition(out_, COORD{position.column, row});
  after_cr_ = position.column == 0;
}

}  // namespace quorvel::host
