// The in-memory machine of the tests: the host every system with files
// runs (host/common/system_host.h) over seams in memory, named files, the
// stream standard output receives and a text screen that shows it, with
// fault wrappers (host/memory/fault_injection.h) around them, so that the
// routing, the read-ahead and the output under test are the production
// ones.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/common/display.h"
#include "host/common/system_host.h"
#include "host/common/text_screen.h"
#include "host/memory/fault_injection.h"

namespace quorvel::host {

// Thrown by end_process so that a test can take control back.
struct ProcessEnded {
  std::uint8_t code;
};

// Named files and folders in memory.
class MemoryFileSystem final : public FileSystem {
 public:
  void add_file(const std::string& name, std::string contents);
  void add_directory(const std::string& name);
  std::string& contents(const std::string& name) { return *files_.at(name); }
  int open_files() const { return open_files_; }

  Opening open(std::string_view name) override;

 private:
  class File;
  // Looked up by the name as given, with no copy that could run out of
  // memory.
  std::map<std::string, std::shared_ptr<std::string>, std::less<>> files_;
  std::set<std::string, std::less<>> directories_;
  int open_files_ = 0;
};

// The bytes that go out on standard output, and the screen they show on
// unless no display shows them.
class MemorySink final : public OutputSink {
 public:
  Written write_out(const std::uint8_t* bytes, std::size_t count) override;
  Transfer write_error(const std::uint8_t*, std::uint16_t count) override {
    return {0, count};
  }
  [[noreturn]] void end(std::uint8_t code) override {
    throw ProcessEnded{code};
  }

  std::string received;
  TextScreen screen;
  bool shown = true;
};

// The seams, built before the host and outliving it.
struct MemorySeams {
  // `next_handle` gives the handle the file opened next will have.
  MemorySeams(std::size_t output_window, bool shown,
              std::function<Handle()> next_handle);
  FaultPlan plan;
  MemoryFileSystem files;
  MemorySink sink;
  ScreenDisplay screen_display{sink.screen};
  NoDisplay no_display;
  Display& display;
  FaultySink faulty_sink{sink, plan};
  FaultyFileSystem faulty_files;
  std::vector<std::uint8_t> output_buffer;
};

class MemoryMachine final : private MemorySeams, public SystemHost {
 public:
  using Op = FaultPlan::Op;
  using Fault = FaultPlan::Fault;
  struct Setup {
    // Files are read ahead in pieces of this many bytes.
    std::size_t piece = 65536;
    // Writes to standard output that fit go into a buffer of this many
    // bytes, inline; 0 gathers nothing, every write one write out.
    std::size_t output_window = 0;
    // Without a display, as when standard output is redirected, the
    // screen receives nothing and the cursor calls only keep a position in
    // the host.
    bool display = true;
  };

  MemoryMachine() : MemoryMachine(Setup{}) {}
  explicit MemoryMachine(Setup setup);
  // A plan that refers to a test's locals is not asked while the host
  // writes out what is left.
  ~MemoryMachine() { plan.faults = nullptr; }

  // Asked before each call that reaches a file or the output.
  std::function<std::optional<Fault>(Op, Handle)>& faults = plan.faults;

  void add_file(const std::string& name, std::string contents) {
    files.add_file(name, std::move(contents));
  }
  void add_directory(const std::string& name) { files.add_directory(name); }
  // The contents of a file, which a test may change while it is open.
  std::string& contents(const std::string& name) {
    return files.contents(name);
  }

  // The bytes that went out on standard output so far.
  const std::string& output() const { return sink.received; }
  const TextScreen& screen() const { return sink.screen; }
  TextScreen& screen() { return sink.screen; }
  // The position of an open handle, or -1.
  long position(Handle handle) const {
    return static_cast<long>(read_ahead().position(handle));
  }
  int calls(Op op) const { return plan.calls(op); }
  int open_handles() const { return files.open_files(); }
};

}  // namespace quorvel::host
