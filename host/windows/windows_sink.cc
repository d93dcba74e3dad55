#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>

#include "host/common/system_error_codes.h"
#include "host/windows/windows_calls.h"
#include "host/windows/windows_host.h"

namespace quorvel::host {

namespace {

std::atomic<WindowsSink*> the_sink{nullptr};
// Control handlers that may be using the sink: its destructor waits for
// them to leave.
std::atomic<int> handlers_inside{0};

// Runs on a thread the system starts for the event. Returning FALSE hands
// the event on, at last to the system's default, which ends the process.
BOOL WINAPI on_console_event(DWORD /*event*/) {
  ++handlers_inside;
  if (WindowsSink* sink = the_sink.load()) sink->flush_for_ending();
  --handlers_inside;
  return FALSE;
}

// The console takes at most this many cells in one write.
constexpr std::size_t kMostCellsPerWrite = 8 * 1024;
constexpr ULONG kPipeClosingState = 4;  // named in the driver kit's headers

}  // namespace

WindowsSink::WindowsSink(void* out)
    : out_(out == INVALID_HANDLE_VALUE ? nullptr : out),
      error_(GetStdHandle(STD_ERROR_HANDLE)) {
  if (out_ == nullptr) return;
  DWORD mode = 0;
  console_ = GetConsoleMode(out_, &mode) != 0;
  pipe_ = !console_ && GetFileType(out_) == FILE_TYPE_PIPE;
}

void WindowsSink::watch_endings(const Output& output) {
  output_ = &output;
  the_sink.store(this);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void WindowsSink::stop_watching_endings() {
  if (output_ == nullptr) return;
  SetConsoleCtrlHandler(on_console_event, FALSE);
  WindowsSink* self = this;
  the_sink.compare_exchange_strong(self, nullptr);
  // A handler that took the sink before may still wait for the lock or
  // write: the lock and the buffer must outlive it. (seq_cst: a handler
  // that comes in after this look finds no sink.)
  while (handlers_inside.load() != 0) Sleep(1);
  output_ = nullptr;
}

OutputSink::Written WindowsSink::write_some(const std::uint8_t* bytes,
                                            std::size_t count) {
  DWORD n = 0;
  BOOL done;
  if (console_) {
    // Cells of two bytes each.
    const DWORD cells =
        static_cast<DWORD>(std::min(count / 2, kMostCellsPerWrite));
    done = WriteConsoleW(out_, bytes, cells, &n, nullptr);
    if (done && n == 0) return {dos_code_for_write(ERROR_WRITE_FAULT), 0};
    n *= 2;
  } else {
    done = windows_calls.write_file(out_, bytes, static_cast<DWORD>(count), &n,
                                    nullptr);
  }
  if (done) return {0, n};
  const DWORD error = GetLastError();
  end_if_reader_gone(error);
  if (device_is_full(error)) return {0, 0};
  return {dos_code_for_write(error), 0};
}

void WindowsSink::end_if_reader_gone(unsigned long error) {
  // Nobody reads what follows: the scan ends here, as it would have
  // ended had the reader stayed to read it all. At once, as the lock may
  // be held. Not once a console event is ending the process: the system's
  // default gives the exit code then.
  if (reader_gone_for_good(error) && !ending_.load()) {
    TerminateProcess(GetCurrentProcess(), 0);
  }
}

void WindowsSink::look_for_reader(const SystemFile& /*input*/,
                                  bool /*may_wait*/) {
  if (!pipe_) return;
  // The state of the pipe's local end, from the native file query (a named
  // pipe's, which anonymous pipes are too), tells without writing a byte.
  IO_STATUS_BLOCK io{};
  FILE_PIPE_LOCAL_INFORMATION info{};
  // A status below 0 is a failure: a handle that is no such pipe (Wine's
  // for a Unix pipe), or one opened without the right to read its
  // attributes. The same handle will not tell later either.
  if (NtQueryInformationFile(out_, &io, &info, sizeof info,
                             FilePipeLocalInformation) < 0) {
    pipe_ = false;
    return;
  }
  // As a write would have found it: "the pipe is being closed".
  if (info.NamedPipeState == kPipeClosingState) {
    end_if_reader_gone(ERROR_NO_DATA);
  }
}

Transfer WindowsSink::write_error(const std::uint8_t* bytes,
                                  std::uint16_t count) {
  DWORD n = 0;
  if (!windows_calls.write_file(error_, bytes, count, &n, nullptr)) {
    return {dos_code_for_write(GetLastError()), 0};
  }
  return {0, static_cast<std::uint16_t>(n)};
}

void WindowsSink::flush_for_ending() {
  // From here on the main flow writes nothing more, and a second event
  // nothing at all.
  if (ending_.exchange(true) || output_ == nullptr) return;
  // The main flow holds the lock while it writes, and a write to a reader
  // that has stopped reading never ends: then what was gathered is lost,
  // so that Ctrl+C still ends the program.
  std::unique_lock<std::timed_mutex> held(lock_,
                                          std::chrono::milliseconds(200));
  if (!held.owns_lock()) return;
  std::span<const std::uint8_t> left = output_->unwritten();
  while (left.size() > 1 || (left.size() == 1 && !console_)) {
    const Written out = write_some(left.data(), left.size());
    if (out.error != 0 || out.count == 0) return;
    left = left.subspan(out.count);
  }
}

}  // namespace quorvel::host
