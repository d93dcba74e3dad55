// The host of every system with files and standard streams (POSIX, Windows,
// the web page, the tests' in-memory machine): the routing of every handle
// and name over three parts, the files (read ahead), the output (gathered,
// written out before standard error, an open and the end) and the cursor
// (kept here where nothing shows the output). A platform gives only their
// seams, built before the host and outliving it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "host/common/display.h"
#include "host/common/file_system.h"
#include "host/common/output.h"
#include "host/common/pieces.h"
#include "host/common/read_ahead.h"
#include "host/host.h"

namespace quorvel::host {

class SystemHost : public Host {
 public:
  struct Seams {
    FileSystem& files;
    OutputSink& sink;
    Display& display;
    // Where the platform has threads: large regular files are scanned in
    // pieces on them.
    Workers* workers = nullptr;
  };
  // Files read ahead in pieces of `piece_size` bytes; `output_buffer` and
  // `output_failure` as Output takes them.
  SystemHost(Seams seams, std::span<std::uint8_t> output_buffer,
             std::size_t piece_size, std::uint16_t output_failure = 0)
      : file_system_(seams.files),
        display_(seams.display),
        workers_(seams.workers),
        output_(seams.sink, output_window(), output_buffer, output_failure),
        files_(input_window(), piece_size, output_, display_.shows_output()) {
    if (!display_.shows_output()) {
      keep_cursor_here();
    } else {
      show_single_cells(display_.single_cells(), display_.keeps_covered());
    }
    if (!display_.takes_writes()) output_.open_window();
  }

  [[noreturn]] void end_process(std::uint8_t code) final { output_.end(code); }
  Opened open_for_reading(std::string_view name) final {
    // A NUL would end the name early and so name some other file.
    if (name.find('\0') != std::string_view::npos) {
      return {dos::kFileNotFound, kInvalidHandle};
    }
    if (files_.full()) return {dos::kNoHandleFree, kInvalidHandle};
    output_.flush();
    FileSystem::Opening opened = file_system_.open(name);
    if (opened.error != 0) return {opened.error, kInvalidHandle};
    const Handle handle = files_.add(std::move(opened.file), opened.start);
    if (handle == kInvalidHandle)
      return {dos::kNotEnoughMemory, kInvalidHandle};
    return {0, handle};
  }
  std::uint16_t close(Handle handle) final { return files_.close(handle); }
  std::int64_t scan_in_pieces(Handle handle,
                              const PieceScanner& scanner) final {
    SystemFile* const file = files_.system_file(handle);
    if (workers_ == nullptr || file == nullptr) return -1;
    const std::int64_t start = files_.position(handle);
    // The size seen now: what a file grows by after it is read line by
    // line, as the reads that reach the end would find it.
    const std::int64_t size = file->regular_size();
    if (start < 0 || size - start < workers_->limits().least) return -1;
    // The line-by-line scan goes on where the pieces end, by a seek that a
    // regular file which seeks here gives there too.
    if (file->seek_to(start) != 0) return -1;
    const std::int64_t resume =
        workers_->run(*file, start, size, scanner, output_);
    if (resume < 0) return -1;
    files_.seek_to(handle, resume);
    return resume;
  }
  void keep_covered(const std::uint8_t* bytes, std::size_t count) final {
    display_.keep_covered(output_, bytes, count);
  }

  Output& output() { return output_; }
  const ReadAhead& read_ahead() const { return files_; }

 private:
  Transfer do_write(Handle handle, const std::uint8_t* bytes,
                    std::uint16_t count) final {
    if (handle == kStandardOutput) {
      if (display_.takes_writes()) return display_.show(output_, bytes, count);
      return output_.write(bytes, count);
    }
    if (files_.holds(handle)) return {dos::kAccessDenied, 0};  // read only
    if (handle != kStandardError) return {dos::kInvalidHandle, 0};
    return output_.write_error(bytes, count);
  }
  Transfer do_read(Handle handle, std::uint8_t* dest,
                   std::uint16_t count) final {
    display_.forget_cursor();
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
  Workers* const workers_;
  Output output_;
  ReadAhead files_;
};

// The host of a platform whose process may be ended from outside the main
// flow (signals, console events): its `PlatformSeams` (a sink, a display and
// files) are built first and outlive it, and for as long as it lives an
// ending writes out what its output has gathered.
template <class PlatformSeams>
class EndingHost final : private PlatformSeams, public SystemHost {
 public:
  static constexpr std::size_t kPieceSize = PlatformSeams::kPieceSize;
  EndingHost()
      : SystemHost({PlatformSeams::files, PlatformSeams::sink,
                    PlatformSeams::display, &(PlatformSeams::workers)},
                   PlatformSeams::sink.buffer(), kPieceSize,
                   PlatformSeams::sink.failure()) {
    PlatformSeams::sink.watch_endings(output());
  }
  ~EndingHost() { PlatformSeams::sink.stop_watching_endings(); }
};

}  // namespace quorvel::host
