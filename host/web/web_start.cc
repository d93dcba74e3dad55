// Where the Web Worker starts the program: the web host on the file the
// user picked, whose name is the one argument and the command tail.
#include <cstdlib>
#include <string_view>

#include "host/web/web_host.h"
#include "runtime/run_program.h"

// Defined in worker_link.js. Offsets and counts of bytes cross as doubles,
// which hold every file offset exactly, where a 64-bit integer would not
// cross at all.
extern "C" {
double quorvel_read_picked(double offset, std::uint8_t* into, double count);
void quorvel_add_output(const std::uint8_t* bytes, double count);
void quorvel_add_before_carriage_returns(const std::uint8_t* bytes,
                                         double count);
void quorvel_post_batch(const char16_t* rows, double length, int row,
                        int column, double bytes_read, double lines_taken);
double quorvel_now_ms();
void quorvel_end_run(int code);
}

namespace quorvel::host {
namespace {

// The worker's side of WorkerLink in the browser: worker_link.js.
class JsWorkerLink final : public WorkerLink {
 public:
  std::int64_t read_picked(std::int64_t offset, std::uint8_t* into,
                           std::size_t count) override {
    return static_cast<std::int64_t>(quorvel_read_picked(
        static_cast<double>(offset), into, static_cast<double>(count)));
  }
  void add_output(const std::uint8_t* bytes, std::size_t count) override {
    quorvel_add_output(bytes, static_cast<double>(count));
  }
  void add_before_carriage_returns(const std::uint8_t* bytes,
                                   std::size_t count) override {
    quorvel_add_before_carriage_returns(bytes, static_cast<double>(count));
  }
  void post_batch(const ScreenBatch& batch) override {
    quorvel_post_batch(batch.rows.data(),
                       static_cast<double>(batch.rows.size()), batch.cursor.row,
                       batch.cursor.column,
                       static_cast<double>(batch.bytes_read),
                       static_cast<double>(batch.lines_taken));
  }
  double now_ms() override { return quorvel_now_ms(); }
  [[noreturn]] void end_run(std::uint8_t code) override {
    // Does not come back: the program sleeps until the page ends the worker.
    quorvel_end_run(code);
    std::exit(code);
  }
};

}  // namespace
}  // namespace quorvel::host

int main(int argc, char** argv) {
  static quorvel::host::JsWorkerLink worker;
  static const std::string_view name = argc > 1 ? argv[1] : "";
  static quorvel::host::WebHost host(worker, name);
  quorvel::run_program(host, name);
}
