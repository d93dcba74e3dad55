// Per-line cost of the end test and the line reader, the pair the scan
// makes for every line, on the in-memory machine (read ahead in pieces of
// 256 bytes and of 64 KiB) and on the POSIX host.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/memory/memory_machine.h"
#include "host/posix/posix_host.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"

namespace {
using namespace quorvel::runtime;

std::string records(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "%04d %04d\r\n", i % 10000,
                  (i * 7) % 10000);
    text += line;
  }
  return text;
}

// Reads lines from channel 1 for as long as the benchmark runs, opening
// `name` again whenever its end is reached.
void read_lines(benchmark::State& state, const std::string& name) {
  const String file_name(name);
  open_for_input(file_name, 1, kDefaultRecordLength, kModeInput);
  String current_line;
  for (auto _ : state) {
    if (at_end(1) != kFalse) {
      state.PauseTiming();
      close_all();
      open_for_input(file_name, 1, kDefaultRecordLength, kModeInput);
      state.ResumeTiming();
      continue;
    }
    assign(current_line, read_line(1));
    benchmark::DoNotOptimize(current_line.length());
  }
  close_all();
}

// The argument is the machine's read-ahead piece.
void BM_LineOnMemoryMachine(benchmark::State& state) {
  quorvel::host::MemoryMachine machine(
      {.piece = static_cast<std::size_t>(state.range(0))});
  machine.add_file("capture.txt", records(100000));
  start_process(machine, "");
  read_lines(state, "capture.txt");
}
BENCHMARK(BM_LineOnMemoryMachine)->Arg(256)->Arg(65536);

void BM_LineOnPosixHost(benchmark::State& state) {
  char path[] = "/tmp/quorvel-bench-XXXXXX";
  const int fd = mkstemp(path);
  const std::string text = records(1000000);
  if (fd < 0 || write(fd, text.data(), text.size()) !=
                    static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the capture");
    return;
  }
  close(fd);
  static quorvel::host::PosixHost host;
  start_process(host, "");
  read_lines(state, path);
  unlink(path);
}
BENCHMARK(BM_LineOnPosixHost);

}  // namespace

BENCHMARK_MAIN();
