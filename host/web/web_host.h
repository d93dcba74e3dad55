// The machine the program runs on in a web page: the one file the user
// picked, read through the Web Worker in large pieces; standard output
// gathered for "Save output" and shown on a 25x80 text screen, which is the
// display and so has the cursor; and batches of both posted to the page a
// few times a second, never once per progress value.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/common/display.h"
#include "host/common/system_host.h"
#include "host/common/text_screen.h"

namespace quorvel::host {

// One look at the run for the page: the screen's 25 rows of 80 glyphs,
// joined by newlines, the cursor, and how far the file has been read.
struct ScreenBatch {
  std::u16string_view rows;
  Cursor cursor;
  std::int64_t bytes_read = 0;
};

// What the web host asks of the Web Worker it runs in: the worker's
// JavaScript in the browser (web_start.cc), the tests' own in the tests.
class WorkerLink {
 public:
  virtual ~WorkerLink() = default;

  // Reads up to `count` bytes of the picked file from `offset` into `into`:
  // the number read (0 at the end of the file), or -1 when the browser
  // cannot read the file.
  virtual std::int64_t read_picked(std::int64_t offset, std::uint8_t* into,
                                   std::size_t count) = 0;
  // Output bytes, in order, kept by the worker until the next batch.
  virtual void add_output(const std::uint8_t* bytes, std::size_t count) = 0;
  // Sends the output kept since the last batch and the screen to the page.
  virtual void post_batch(const ScreenBatch& batch) = 0;
  // Milliseconds on a clock that only moves forward.
  virtual double now_ms() = 0;
  // The run is over: the last batch has been posted.
  [[noreturn]] virtual void end_run(std::uint8_t code) = 0;
};

// Standard output as the page gets it: each byte shown on the screen and
// kept for the worker, which gets the bytes kept in a batch with the screen
// after a read of the file once kBatchIntervalMs have gone by since the
// last, and at the end. Standard error only shows on the screen.
class WebSink final : public OutputSink {
 public:
  static constexpr std::size_t kKeptSize = 1024 * 1024;
  static constexpr double kBatchIntervalMs = 250;

  explicit WebSink(WorkerLink& worker)
      : worker_(worker), last_batch_ms_(worker.now_ms()) {
    rows_.reserve(TextScreen::kRows * (TextScreen::kColumns + 1));
  }
  Written write_out(const std::uint8_t* bytes, std::size_t count) override;
  Transfer write_error(const std::uint8_t* bytes,
                       std::uint16_t count) override {
    screen.put(bytes, count);
    return {0, count};
  }
  [[noreturn]] void end(std::uint8_t code) override {
    post_batch();
    worker_.end_run(code);
    __builtin_trap();  // a worker whose end_run came back
  }
  // The picked file has been read up to `offset`.
  void read_to(std::int64_t offset) {
    bytes_read_ = std::max(bytes_read_, offset);
    if (worker_.now_ms() - last_batch_ms_ >= kBatchIntervalMs) post_batch();
  }

  // Keeps bytes for the worker without showing them.
  void keep(const std::uint8_t* bytes, std::size_t count);

  TextScreen screen;

 private:
  void post_batch();

  WorkerLink& worker_;
  std::array<std::uint8_t, kKeptSize> kept_;
  std::size_t kept_count_ = 0;
  std::int64_t bytes_read_ = 0;  // the furthest any file has been read
  double last_batch_ms_;
  std::u16string rows_;  // the screen as the page shows it
};

// Only the picked file is there to open: the page can reach no other.
class PickedFileSystem final : public FileSystem {
 public:
  PickedFileSystem(WorkerLink& worker, WebSink& sink,
                   std::string_view picked_name)
      : worker_(worker), sink_(sink), picked_name_(picked_name) {}
  Opening open(std::string_view name) override;

 private:
  WorkerLink& worker_;
  WebSink& sink_;
  const std::string picked_name_;
};

// The page's display: the sink's screen, where every byte of the output is
// kept for "Save output" as well.
class WebDisplay final : public ScreenDisplay {
 public:
  explicit WebDisplay(WebSink& sink)
      : ScreenDisplay(sink.screen), sink_(sink) {}
  bool keeps_covered() const override { return true; }
  void keep_covered(Output& output, const std::uint8_t* bytes,
                    std::size_t count) override {
    output.flush();  // the bytes written before them first
    sink_.keep(bytes, count);
  }

 private:
  WebSink& sink_;
};

struct WebSeams {
  static constexpr std::size_t kBufferSize = 64 * 1024;
  WebSeams(WorkerLink& worker, std::string_view picked_name)
      : sink(worker), files(worker, sink, picked_name) {}
  WebSink sink;
  WebDisplay display{sink};
  PickedFileSystem files;
  std::array<std::uint8_t, kBufferSize> buffer;
  // The sink takes each write out of the buffer whole.
  static_assert(kBufferSize <= WebSink::kKeptSize);
};

class WebHost final : private WebSeams, public SystemHost {
 public:
  // Each piece of the file is one read of the browser's, whose cost is
  // mostly its own: few large ones read a file fastest.
  static constexpr std::size_t kPieceSize = 8 * 1024 * 1024;

  // `picked_name`, as UTF-8, is the picked file's name and the command
  // tail; the file opens by the name the program asks for with that tail
  // and by no other: the name without its leading blanks and tabs, or
  // capture.txt for one of blanks and tabs only. It is read in pieces of
  // `piece_size` bytes.
  WebHost(WorkerLink& worker, std::string_view picked_name,
          std::size_t piece_size = kPieceSize)
      : WebSeams(worker, picked_name),
        SystemHost({files, sink, display}, buffer, piece_size) {}
};

}  // namespace quorvel::host
