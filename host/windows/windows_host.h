// The host of the program under Windows: Windows file handles read ahead in
// 64 KiB pieces, standard output gathered in 64 KiB, the console's cursor.
// Its seams are built first and outlive it; the console's ending events
// watch its output while it lives.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "host/common/display.h"
#include "host/common/file_system.h"
#include "host/common/output.h"
#include "host/common/pieces.h"
#include "host/common/system_host.h"
#include "host/host.h"

namespace quorvel::host {

// Standard output and standard error as Windows handles: the output part's
// sink on Windows. Redirected, the gathered bytes go out through WriteFile
// as written; on a console, the UTF-16 cells ConsoleDisplay (below) gathers
// go out through WriteConsoleW.
//
// Ctrl+C, Ctrl+Break and closing the console window end the process: the
// control handler, on a thread the system starts, writes out what was
// gathered (flush_for_ending), after waiting up to 200 ms for a write of the
// main flow under way; behind a stalled one the rest is lost. A reader gone
// for good (a closed pipe) ends the process with exit code 0, unless a
// console event is ending it already (the event's code stands): seen at a
// write, or by a look at the pipe's state before reads where the system
// tells it (Windows's own pipes and Wine's; not Wine's standard output on a
// Unix pipe, which the next write finds). A read that waits is never cut
// short for it.
class WindowsSink final : public OutputSink {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Takes over the system handle `out` (null or invalid when there is none).
  explicit WindowsSink(void* out);
  ~WindowsSink() { stop_watching_endings(); }

  void* handle() const { return out_; }
  bool is_console() const { return console_; }
  // The failure every write reports when there is no standard output.
  std::uint16_t failure() const {
    return out_ == nullptr ? dos::kInvalidHandle : 0;
  }
  bool ending() const { return ending_.load(); }

  Written write_out(const std::uint8_t* bytes, std::size_t count) override {
    if (ending_.load()) return {0, 0, Written::Stop::kEnding};
    return write_some(bytes, count);
  }
  Transfer write_error(const std::uint8_t* bytes, std::uint16_t count) override;
  [[noreturn]] void end(std::uint8_t code) override { std::exit(code); }
  void hold() override { lock_.lock(); }
  void release() override { lock_.unlock(); }

  // Installs the console control handler, which writes out what `output`
  // gathered, until it is stopped; `output` must live until then.
  void watch_endings(const Output& output);
  void stop_watching_endings();
  // Writes what is gathered and lets nothing out after it; a second call
  // writes nothing. Safe on any thread, while the main flow writes.
  void flush_for_ending();

  void look_for_reader(const SystemFile& input, bool may_wait) override;

  std::span<std::uint8_t> buffer() { return buffer_; }

 private:
  Written write_some(const std::uint8_t* bytes, std::size_t count);
  void end_if_reader_gone(unsigned long error);

  void* const out_;
  void* const error_;
  bool console_ = false;
  // A pipe whose state may tell that its reader has gone; cleared once
  // the system cannot tell.
  bool pipe_ = false;
  const Output* output_ = nullptr;
  // Held by whoever writes the buffer out: the main flow, or the control
  // handler's thread.
  std::timed_mutex lock_;
  // A console event is ending the process; set before its handler waits
  // for the lock, so read without it.
  std::atomic<bool> ending_{false};
  alignas(wchar_t) std::uint8_t buffer_[kBufferSize];
};

// Standard output's display on a Windows console: every byte but CR and LF
// takes one cell and shows its code page 437 glyph, so no byte acts as a
// control; the cursor is the console's own. The cells gather as UTF-16 in
// the output part's buffer, which the sink writes through WriteConsoleW.
class ConsoleDisplay final : public Display {
 public:
  explicit ConsoleDisplay(WindowsSink& sink) : sink_(sink) {}

  bool shows_output() const override { return sink_.is_console(); }
  bool takes_writes() const override { return sink_.is_console(); }
  Transfer show(Output& output, const std::uint8_t* bytes,
                std::uint16_t count) override;
  Cursor cursor(Output& output) override;
  void set_cursor(Output& output, Cursor position) override;
  // Every glyph takes one cell; CR and LF move the cursor their own way.
  const SingleCells* single_cells() const override { return &kGlyphCells; }
  void forget_cursor() override { answer_holds_ = false; }

 private:
  void lone_line_feed(Output& output);
  // Where a byte written leaves the console's cursor, while its answer
  // holds.
  void follow(std::uint8_t byte);
  // Reads the console's cursor, all gathered cells written first.
  bool read_console_cursor(Output& output);

  WindowsSink& sink_;
  bool after_cr_ = false;
  // The console's last answer, followed over the program's own writes
  // since (the cursor where they leave it once written out): its cursor,
  // the row reported for it (counted from the window's top), the window's
  // rows and the buffer's size.
  bool answer_holds_ = false;
  short console_column_ = 0;
  short console_row_ = 0;
  std::uint8_t reported_row_ = 0;
  short window_top_ = 0;
  short window_bottom_ = 0;
  short buffer_columns_ = 0;
  short buffer_rows_ = 0;
};

// Files as Windows handles, opened read only and shared every way, so that
// a capture still being written (or renamed) can be scanned.
class WindowsFileSystem final : public FileSystem {
 public:
  Opening open(std::string_view name) override;
};

// A wide name ended by a NUL, in memory of its own.
using WideName = std::unique_ptr<wchar_t[]>;

// The name of a file, given as UTF-8, as the wide name that opens it: names
// whose full path is too long for the system's ordinary rules get the
// long-path form. Null when there is no memory for it.
WideName wide_name_to_open(std::string_view name);

// Threads for the scan in pieces, as many as the cores in the process's
// affinity mask. The console's events are handled on a thread of their
// own, which the workers leave alone.
class WindowsWorkers final : public Workers {
 public:
  unsigned count() override;
};

struct WindowsSeams {
  static constexpr std::size_t kPieceSize = 64 * 1024;
  WindowsSeams();
  WindowsSink sink;
  ConsoleDisplay display{sink};
  WindowsFileSystem files;
  WindowsWorkers workers;
};

using WindowsHost = EndingHost<WindowsSeams>;

}  // namespace quorvel::host
