// The host of every system with files and standard streams (Linux and the
// other POSIX systems, Windows, the web page, the in-memory machine of the
// tests): the routing of every handle and name, written here once, over
// three parts written once, each a concrete member: the files (read ahead),
// the output (gathered, its failure kept, written out before standard
// error, before an open and at the end) and the display's cursor (kept
// here where nothing shows the output). A platform fills only their seams,
// a FileSystem, an OutputSink and a Display, built before the host and
// outliving it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/common/display.h"
#include "host/common/file_system.h"
#include "host/common/output.h"
#include "host/common/read_ahead.h"
#include "host/host.h"

namespace quorvel::host {

class SystemHost : public Host {
 public:
  struct Seams {
    FileSystem& files;
    OutputSink& sink;
    Display& display;
  };
  // Files read ahead in pieces of `piece_size` bytes; standard output
  // gathered in `output_buffer` (none: every write is one write out), or,
  // when `output_failure` is not 0, never written, every write reporting
  // that failure.
  SystemHost(Seams seams, std::span<std::uint8_t> output_buffer,
             std::size_t piece_size, std::uint16_t output_failure = 0);

  // Everything written so far goes out first.
  [[noreturn]] void end_process(std::uint8_t code) final { output_.end(code); }
  Opened open_for_reading(std::string_view name) final;
  std::uint16_t close(Handle handle) final { return files_.close(handle); }

  Output& output() { return output_; }
  const ReadAhead& read_ahead() const { return files_; }

 private:
  Transfer do_write(Handle handle, const std::uint8_t* bytes,
                    std::uint16_t count) final;
  Transfer do_read(Handle handle, std::uint8_t* dest,
                   std::uint16_t count) final {
    return files_.read(handle, dest, count);
  }
  std::uint16_t do_move_from_current(Handle handle, std::int32_t offset) final {
    return files_.move_from_current(handle, offset);
  }
  Cursor do_cursor(std::uint8_t /*page*/) final {
    return display_.cursor(output_);
  }
  void do_set_cursor(std::uint8_t /*page*/, Cursor position) final {
    display_.set_cursor(output_, position);
  }

  FileSystem& file_system_;
  Display& display_;
  Output output_;
  ReadAhead files_;
};

}  // namespace quorvel::host
