#include "host/web/js_worker_link.h"

#include <cstdlib>

// Defined in worker_link.js. Offsets and counts of bytes cross as doubles,
// which hold every file offset exactly, where a 64-bit integer would not
// cross at all.
extern "C" {
double quorvel_read_picked(double offset, std::uint8_t* into, double count);
void quorvel_add_output(const std::uint8_t* bytes, double count);
void quorvel_post_batch(const char16_t* rows, double length, int row,
                        int column, double bytes_read);
double quorvel_now_ms();
void quorvel_end_run(int code);
}

namespace quorvel::host {

std::int64_t JsWorkerLink::read_picked(std::int64_t offset, std::uint8_t* into,
                                       std::size_t count) {
  return static_cast<std::int64_t>(quorvel_read_picked(
      static_cast<double>(offset), into, static_cast<double>(count)));
}

void JsWorkerLink::add_output(const std::uint8_t* bytes, std::size_t count) {
  quorvel_add_output(bytes, static_cast<double>(count));
}

void JsWorkerLink::post_batch(const ScreenBatch& batch) {
  quorvel_post_batch(batch.rows.data(), static_cast<double>(batch.rows.size()),
                     batch.cursor.row, batch.cursor.column,
                     static_cast<double>(batch.bytes_read));
}

double JsWorkerLink::now_ms() { return quorvel_now_ms(); }

void JsWorkerLink::end_run(std::uint8_t code) {
  // Does not come back: the program sleeps there until the page, told of
  // the end, ends the worker.
  quorvel_end_run(code);
  std::exit(code);
}

}  // namespace quorvel::host
