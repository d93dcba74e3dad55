// Runs the whole scan while the machine fails now and then: reads, writes,
// moves and closes fail or come up short at points the input chooses. The
// scan must still end, with exit code 0, and without a sanitizer report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "whole_scan.h"

namespace {
using quorvel::host::MemoryMachine;
using Op = MemoryMachine::Op;

// The input's first byte chooses the machine's read-ahead and output
// window (whose reads, moves and writes within the bytes at hand are
// inline, so never fail). The next bytes choose the faults: byte i says
// what the (i+1)th operation of the machine does; later operations go
// through, as a device that keeps failing forever would keep any reader
// from its end. The rest of the input is the capture.
constexpr std::size_t kPlanBytes = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t sizes = data[0];
  ++data;
  --size;
  const std::size_t plan_size = size < kPlanBytes ? size : kPlanBytes;
  const std::string plan(reinterpret_cast<const char*>(data), plan_size);
  const std::string capture(reinterpret_cast<const char*>(data) + plan_size,
                            size - plan_size);
  MemoryMachine machine(quorvel::fuzz::setup_of(sizes));
  machine.add_file("capture.txt", capture);
  std::size_t step = 0;
  machine.faults = [&](const MemoryMachine::Call& call)
      -> std::optional<MemoryMachine::Fault> {
    if (step >= plan.size() || call.op == Op::Open) return std::nullopt;
    const auto choice = static_cast<std::uint8_t>(plan[step++]);
    if (choice < 0xE0) return std::nullopt;  // most calls go through
    if (choice < 0xF0)
      return MemoryMachine::Fault{static_cast<std::uint16_t>(choice - 0xDF), 0};
    return MemoryMachine::Fault{
        0, static_cast<std::uint16_t>(choice - 0xF0)};  // short
  };
  const int code = quorvel::fuzz::whole_scan(machine);
  if (code != 0) {
    std::fprintf(stderr, "scan under faults: exit %d\n", code);
    std::abort();
  }
  return 0;
}
