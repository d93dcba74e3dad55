// The in-memory machine of the tests: the production system host over seams
// in memory (named files, the stream standard output receives and a text
// screen showing it). Wrappers around a file system, each file it opens, an
// output sink and a display count every call and ask a test's plan, before
// the call reaches what they wrap, whether it fails or comes up short.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/common/display.h"
#include "host/common/file_system.h"
#include "host/common/output.h"
#include "host/common/pieces.h"
#include "host/common/system_host.h"
#include "host/common/text_screen.h"

namespace quorvel::host {

class FaultPlan {
 public:
  // Cursor and SetCursor are the display's: reading its cursor, moving it.
  enum class Op { Write, Open, Read, Move, Close, Cursor, SetCursor };
  static constexpr std::size_t kOps =
      static_cast<std::size_t>(Op::SetCursor) + 1;
  // A failure with `error`, or, when error is 0, a transfer cut to `count`.
  // Any fault of the display's calls is their failure: a cursor read
  // answers the top left corner, as the console's failed read does, and a
  // move moves nothing.
  using Fault = Transfer;
  // A call that reaches a seam: which call of its kind it is (the first is
  // 1), and for a file's own calls which open gave the file (the nth; 0 for
  // an open and the output's calls).
  struct Call {
    Op op;
    int nth;
    int opening;
  };
  // Asked before each call that reaches a seam; a fault it gives replaces
  // the call, or cuts it short.
  std::function<std::optional<Fault>(const Call&)> faults;

  std::optional<Fault> ask(Op op, int opening = 0) {
    const int nth = ++calls[static_cast<std::size_t>(op)];
    return faults ? faults(Call{op, nth, opening}) : std::nullopt;
  }
  // Asks the plan: the fault's error, or 0 with `count` cut to the fault's
  // count.
  template <class Count>
  std::uint16_t cut(Op op, int opening, Count& count) {
    const std::optional<Fault> fault = ask(op, opening);
    if (!fault) return 0;
    if (fault->error == 0) count = std::min<Count>(count, fault->count);
    return fault->error;
  }
  // How many times each call reached the seams, by Op.
  std::array<int, kOps> calls{};
};

// A sink that passes every call on to the sink it wraps, for the tests'
// wrappers to change only what they must.
class ForwardingSink : public OutputSink {
 public:
  explicit ForwardingSink(OutputSink& sink) : sink_(sink) {}

  Written write_out(const std::uint8_t* bytes, std::size_t count) override {
    return sink_.write_out(bytes, count);
  }
  Transfer write_error(const std::uint8_t* bytes,
                       std::uint16_t count) override {
    return sink_.write_error(bytes, count);
  }
  void hold() override { sink_.hold(); }
  void release() override { sink_.release(); }
  void look_for_reader(const SystemFile& input, bool may_wait) override {
    sink_.look_for_reader(input, may_wait);
  }
  [[noreturn]] void end(std::uint8_t code) override {
    sink_.end(code);
    __builtin_unreachable();  // a sink's end never returns
  }

 protected:
  ~ForwardingSink() = default;

 private:
  OutputSink& sink_;
};

class FaultySink final : public ForwardingSink {
 public:
  FaultySink(OutputSink& sink, FaultPlan& plan)
      : ForwardingSink(sink), plan_(plan) {}

  Written write_out(const std::uint8_t* bytes, std::size_t count) override {
    if (const auto error = plan_.cut(FaultPlan::Op::Write, 0, count))
      return {error, 0};
    return ForwardingSink::write_out(bytes, count);
  }
  Transfer write_error(const std::uint8_t* bytes,
                       std::uint16_t count) override {
    if (const auto error = plan_.cut(FaultPlan::Op::Write, 0, count))
      return {error, 0};
    return ForwardingSink::write_error(bytes, count);
  }

 private:
  FaultPlan& plan_;
};

class FaultyFileSystem final : public FileSystem {
 public:
  FaultyFileSystem(FileSystem& files, FaultPlan& plan)
      : files_(files), plan_(plan) {}

  Opening open(std::string_view name) override;

 private:
  FileSystem& files_;
  FaultPlan& plan_;
};

class FaultyDisplay final : public Display {
 public:
  FaultyDisplay(Display& display, FaultPlan& plan)
      : display_(display), plan_(plan) {}

  bool shows_output() const override { return display_.shows_output(); }
  bool takes_writes() const override { return display_.takes_writes(); }
  Transfer show(Output& output, const std::uint8_t* bytes,
                std::uint16_t count) override {
    return display_.show(output, bytes, count);
  }
  Cursor cursor(Output& output) override {
    if (plan_.ask(FaultPlan::Op::Cursor)) return {};
    return display_.cursor(output);
  }
  void set_cursor(Output& output, Cursor position) override {
    if (!plan_.ask(FaultPlan::Op::SetCursor))
      display_.set_cursor(output, position);
  }
  const SingleCells* single_cells() const override {
    return display_.single_cells();
  }
  bool keeps_covered() const override { return display_.keeps_covered(); }
  void keep_covered(Output& output, const std::uint8_t* bytes,
                    std::size_t count) override {
    display_.keep_covered(output, bytes, count);
  }
  void forget_cursor() override { display_.forget_cursor(); }

 private:
  Display& display_;
  FaultPlan& plan_;
};

// Thrown by end_process so that a test can take control back.
struct ProcessEnded {
  std::uint8_t code;
};

// Named files and folders in memory, which the machine fills.
struct MemoryFileSystem final : FileSystem {
  class File;
  Opening open(std::string_view name) override;

  // How a file reads: at most `piece` bytes a read, as a pipe gives them,
  // and whether it can seek.
  struct Shape {
    std::size_t piece = SIZE_MAX;
    bool seeks = true;
  };
  // Told a file's contents once its size has been asked for the scan in
  // pieces, which a test may then change.
  std::function<void(std::string&)> sized;

  // Looked up by the name as given, with no copy that could run out of
  // memory.
  std::map<std::string, std::shared_ptr<std::string>, std::less<>> contents;
  // A file without one reads as much as is asked, and seeks.
  std::map<std::string, Shape, std::less<>> shapes;
  std::set<std::string, std::less<>> directories;
  int open_files = 0;
  // The most bytes one read at an offset asked for (the pieces' reads).
  std::atomic<std::size_t> largest_read_at{0};
};

// The bytes that go out on standard output, and the screen they show on
// unless no display shows them.
class MemorySink final : public OutputSink {
 public:
  Written write_out(const std::uint8_t* bytes, std::size_t count) override {
    received.append(reinterpret_cast<const char*>(bytes), count);
    if (shown) screen.put(bytes, count);
    return {0, count};
  }
  Transfer write_error(const std::uint8_t*, std::uint16_t count) override {
    return {0, count};
  }
  [[noreturn]] void end(std::uint8_t code) override {
    throw ProcessEnded{code};
  }
  void look_for_reader(const SystemFile&, bool) override { ++looks; }

  std::string received;
  int looks = 0;  // for a gone reader
  TextScreen screen;
  bool shown = true;
};

// Threads for the scan in pieces: as many as a test sets, none by default.
class MemoryWorkers final : public Workers {
 public:
  unsigned count() override { return threads; }
  Limits limits() const override { return sizes; }
  std::int64_t run(SystemFile& file, std::int64_t start, std::int64_t size,
                   const PieceScanner& scanner, Output& output) override {
    const std::int64_t resume =
        Workers::run(file, start, size, scanner, output);
    if (resume >= 0) ++runs;
    return resume;
  }

  unsigned threads = 0;
  Limits sizes;
  int runs = 0;  // scans that went in pieces
};

// The seams, built before the host and outliving it.
struct MemorySeams {
  MemorySeams(std::size_t output_window, bool shown)
      : faulty_display(
            shown ? static_cast<Display&>(screen_display) : no_display, plan),
        output_buffer(output_window) {
    sink.shown = shown;
  }
  FaultPlan plan;
  MemoryFileSystem files;
  MemorySink sink;
  ScreenDisplay screen_display{sink.screen};
  NoDisplay no_display;
  FaultyDisplay faulty_display;
  FaultySink faulty_sink{sink, plan};
  FaultyFileSystem faulty_files{files, plan};
  MemoryWorkers workers;
  std::vector<std::uint8_t> output_buffer;
};

class MemoryMachine final : private MemorySeams, public SystemHost {
 public:
  using Op = FaultPlan::Op;
  using Fault = FaultPlan::Fault;
  using Call = FaultPlan::Call;
  struct Setup {
    // Files are read ahead in pieces of this many bytes.
    std::size_t piece = 65536;
    // Writes to standard output that fit go into a buffer of this many
    // bytes, inline; 0 gathers nothing, every write one write out.
    std::size_t output_window = 0;
    // Without one, as when standard output is redirected, the screen
    // receives nothing and the host keeps the cursor.
    bool display = true;
    // Threads for the scan in pieces, the pieces' size and the size of the
    // parts a worker reads them in (0: whole); with no threads, or fewer
    // than 2, files are scanned line by line.
    unsigned threads = 0;
    std::size_t split_piece = 1024 * 1024;
    std::size_t split_part = 0;
    std::size_t split_budget = 64 * 1024 * 1024;
  };

  MemoryMachine() : MemoryMachine(Setup{}) {}
  explicit MemoryMachine(Setup setup)
      : MemorySeams(setup.output_window, setup.display),
        SystemHost({faulty_files, faulty_sink, faulty_display, &workers},
                   output_buffer, setup.piece) {
    workers.threads = setup.threads;
    workers.sizes = {.piece = setup.split_piece,
                     .part = setup.split_part,
                     .least = 0,
                     .budget = setup.split_budget};
  }
  // A plan that refers to a test's locals is not asked while the host
  // writes out what is left.
  ~MemoryMachine() { plan.faults = nullptr; }

  // Asked before each call that reaches a file, the output or the display.
  std::function<std::optional<Fault>(const Call&)>& faults = plan.faults;

  void add_file(const std::string& name, std::string contents) {
    files.contents[name] = std::make_shared<std::string>(std::move(contents));
  }
  void add_directory(const std::string& name) {
    files.directories.insert(name);
  }
  // The contents of a file, which a test may change while it is open.
  std::string& contents(const std::string& name) {
    return *files.contents.at(name);
  }

  // The bytes that went out on standard output so far.
  const std::string& output() const { return sink.received; }
  TextScreen& screen() { return sink.screen; }
  // The position of an open handle, or -1.
  long position(Handle handle) const {
    return static_cast<long>(read_ahead().position(handle));
  }
  int calls(Op op) const { return plan.calls[static_cast<int>(op)]; }
  // How many scans went in pieces.
  int split_runs() const { return workers.runs; }
  // How many times the output looked for a gone reader.
  int looks() const { return sink.looks; }
  // Told a file's contents once its size is taken for the pieces.
  std::function<void(std::string&)>& sized = files.sized;
  int open_handles() const { return files.open_files; }
  std::size_t largest_read_at() const { return files.largest_read_at; }

  // How many lines were taken at once from the bytes at hand so far.
  std::size_t lines_taken() const { return lines_taken_; }
  void note_lines_taken(std::size_t lines) override { lines_taken_ += lines; }

 private:
  std::size_t lines_taken_ = 0;
};

}  // namespace quorvel::host
