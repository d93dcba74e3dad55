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
  // Asked before each operation; a fault it gives replaces the operation.
  std::function<std::optional<Fault>(Op, Handle)> faults;

  void add_file(const std::string& name, std::string contents);
  void add_directory(const std::string& name);
  // The contents of a file, which a test may change while it is open.
  std::string& contents(const std::string& name);

  // From now on, reads of files go through an input window of `size`
  // bytes, as on a host with a read-ahead: a read takes what the window
  // still holds, as a short read when that is less than asked, and once the
  // window is used up the next piece of the file is read into it. Reads,
  // moves and looks within the window are served inline, so they are
  // neither counted nor failed. A size of 0 opens no window (the default).
  void use_input_window(std::size_t size);

  // From now on, writes to standard output that fit go into an output
  // window of `size` bytes, inline, as on a host with an output buffer;
  // they are neither counted nor failed. The bytes reach output() and the
  // screen when a write does not fit, before the cursor is asked for or
  // set, and when the process ends. A size of 0 opens no window (the
  // default).
  void use_output_window(std::size_t size);

  const std::string& output() const { return output_; }
  const TextScreen& screen() const { return screen_; }
  TextScreen& screen() { return screen_; }
  // The position of an open handle, or -1.
  long position(Handle handle) const;
  // How many times each operation was asked for.
  int calls(Op op) const { return calls_[static_cast<int>(op)]; }
  int open_handles() const { return static_cast<int>(open_.size()); }

  [[noreturn]] void end_process(std::uint8_t code) override;
  Opened open_for_reading(std::string_view name) override;
  std::uint16_t close(Handle handle) override;

 private:
  // With no windows, which is the default, every operation comes here and
  // can be counted and failed.
  Transfer do_write(Handle handle, const std::uint8_t* bytes,
                    std::uint16_t count) override;
  Transfer do_read(Handle handle, std::uint8_t* dest,
                   std::uint16_t count) override;
  std::uint16_t do_move_from_current(Handle handle,
                                     std::int32_t offset) override;
  Cursor do_cursor(std::uint8_t page) override;
  void do_set_cursor(std::uint8_t page, Cursor position) override;

  struct OpenFile {
    std::shared_ptr<std::string> data;
    long position = 0;
  };
  std::optional<Fault> fault(Op op, Handle handle);
  // Gives the windowed file the position the window's reads and moves left,
  // and closes the window.
  void close_window();
  // Shows what the output window holds on output() and the screen, and
  // empties it.
  void drain_output();
  // Fills the window with the next piece of `file`, open on `handle`.
  void fill_window(Handle handle, const OpenFile& file);

  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::set<std::string> directories_;
  std::map<Handle, OpenFile> open_;
  std::string output_;
  TextScreen screen_;
  std::array<int, 5> calls_{};
  std::size_t window_size_ = 0;
  std::vector<std::uint8_t> window_bytes_;  // a piece of the windowed file
  Handle windowed_ = kInvalidHandle;        // the file the window shows
  long window_start_ = 0;  // the file position of window_bytes_[0]
  std::vector<std::uint8_t> output_buffer_;  // the output window's
  static constexpr Handle kFirstFileHandle = 5;
  static constexpr Handle kLastFileHandle = 19;
};

}  // namespace quorvel::host
