// The page's host built natively, for counting the instructions the scan
// takes there (bench/instruction_budgets.sh): the same WebHost, its display
// the TextScreen, over a worker of its own that reads the capture named on
// the command line and drops the batches and the output kept for them.
//
//   quorvel_page_host CAPTURE
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "host/web/web_host.h"
#include "runtime/process_frame.h"
#include "scanner/scan_driver.h"

namespace {

class FileWorker final : public quorvel::host::WorkerLink {
 public:
  explicit FileWorker(const char* name) : fd_(open(name, O_RDONLY)) {}
  std::int64_t read_picked(std::int64_t offset, std::uint8_t* into,
                           std::size_t count) override {
    const ssize_t n = pread(fd_, into, count, offset);
    return n < 0 ? -1 : n;
  }
  void add_output(const std::uint8_t*, std::size_t) override {}
  void post_batch(const quorvel::host::ScreenBatch&) override {}
  double now_ms() override {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  [[noreturn]] void end_run(std::uint8_t code) override { std::exit(code); }

 private:
  const int fd_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  static FileWorker worker(argv[1]);
  // On the heap: its output buffer is larger than some threads' stacks.
  auto* host = new quorvel::host::WebHost(worker, argv[1]);
  quorvel::runtime::start_process(*host, argv[1]);
  quorvel::scanner::run_scan();
}
