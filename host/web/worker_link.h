// What the web host asks of the Web Worker it runs in: the bytes of the
// file the user picked, a place for the output, the page to show the
// screen on, and a clock. The worker's JavaScript gives them in the
// browser (JsWorkerLink); the tests give their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace quorvel::host {

// One look at the run for the page: the screen's 25 rows of 80 glyphs
// each, rows joined by newlines, with the cursor, and how far the file has
// been read.
struct ScreenBatch {
  std::u16string_view rows;
  Cursor cursor;
  std::int64_t bytes_read = 0;
};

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

}  // namespace quorvel::host
