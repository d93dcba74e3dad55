// An in-memory machine for tests: named files, a text screen, the stream
// standard output receives, and failures that a test can inject into any
// operation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/common/read_ahead.h"
#include "host/common/text_screen.h"
#include "host/host.h"

namespace quorvel::host {

// Thrown by end_process so that a test can take control back.
struct ProcessEnded {
  std::uint8_t code;
};

class MemoryMachine final : public Host {
 public:
  enum class Op { Write, Open, Read, Move, Close };
  // A failure with `error`, or, when error is 0, a transfer cut to `count`.
  struct Fault {
    std::uint16_t error = 0;
    std::uint16_t count = 0;
  };
  // Asked before each operation that reaches a file or the output; a fault
  // it gives replaces the operation.
  std::function<std::optional<Fault>(Op, Handle)> faults;

  MemoryMachine();
  ~MemoryMachine() override;

  void add_file(const std::string& name, std::string contents);
  void add_directory(const std::string& name);
  // The contents of a file, which a test may change while it is open.
  std::string& contents(const std::string& name);

  // Files opened from now on are read ahead in pieces of `piece` bytes, by
  // the read-ahead the Linux and Windows hosts read through: the machine
  // sees the reads of pieces and the moves outside the bytes at hand, and
  // reads and moves within them are neither counted nor failed. With 0,
  // the default, there is no read-ahead: every read and move reaches the
  // file, as on a host that reads straight from its system.
  void read_ahead(std::size_t piece);

  // From now on, writes to standard output that fit go into an output
  // window of `size` bytes, inline, as on a host with an output buffer;
  // they are neither counted nor failed. The bytes reach output() and the
  // screen when a write does not fit, before the cursor is asked for or
  // set, and when the process ends. A size of 0 opens no window (the
  // default).
  void use_output_window(std::size_t size);

  // From now on no display shows standard output, as when it is
  // redirected: the screen receives nothing, and the cursor calls only
  // keep a position in the host.
  void without_display();

  const std::string& output() const { return output_; }
  const TextScreen& screen() const { return screen_; }
  TextScreen& screen() { return screen_; }
  // The position of an open handle, or -1.
  long position(Handle handle);
  // How many times each operation was asked for.
  int calls(Op op) const { return calls_[static_cast<int>(op)]; }
  int open_handles() const { return open_handles_; }

  [[noreturn]] void end_process(std::uint8_t code) override;
  Opened open_for_reading(std::string_view name) override;
  std::uint16_t close(Handle handle) override;

 private:
  class File;

  Transfer do_write(Handle handle, const std::uint8_t* bytes,
                    std::uint16_t count) override;
  Transfer do_read(Handle handle, std::uint8_t* dest,
                   std::uint16_t count) override;
  std::uint16_t do_move_from_current(Handle handle,
                                     std::int32_t offset) override;
  Cursor do_cursor(std::uint8_t page) override;
  void do_set_cursor(std::uint8_t page, Cursor position) override;

  std::optional<Fault> fault(Op op, Handle handle);
  // Shows what the output window holds on output() and the screen, and
  // empties it.
  void drain_output();
  // Bytes that reach standard output: the stream and the screen.
  void receive(const std::uint8_t* bytes, std::size_t count);
  // The read-ahead that holds `handle`, or null.
  ReadAhead* ahead(Handle handle);
  // The file open on `handle` without a read-ahead, or null.
  File* direct(Handle handle);

  // Looked up by the name as given, with no copy that could run out of
  // memory.
  std::map<std::string, std::shared_ptr<std::string>, std::less<>> files_;
  std::set<std::string, std::less<>> directories_;
  int open_handles_ = 0;  // counted by the files, so declared before them
  std::unique_ptr<ReadAhead> read_ahead_;
  // Without a read-ahead: the files open, by handle less the first one.
  std::array<std::unique_ptr<File>, ReadAhead::kMostOpen> direct_;
  std::string output_;
  TextScreen screen_;
  std::array<int, 5> calls_{};
  std::vector<std::uint8_t> output_buffer_;  // the output window's
  bool display_ = true;
};

}  // namespace quorvel::host
