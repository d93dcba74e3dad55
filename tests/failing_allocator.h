// Memory that runs out on demand, in the unit tests: while a
// FailingAllocations is alive, the allocations from its n-th on (counted
// from 0) fail, as when memory runs out. Everywhere else it is malloc's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::testing {

class FailingAllocations {
 public:
  explicit FailingAllocations(long first_failing);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// While a FailingLargeAllocations is alive, every allocation of more than
// `most` bytes fails, as when memory runs short of a buffer's size.
class FailingLargeAllocations {
 public:
  explicit FailingLargeAllocations(std::size_t most);
  ~FailingLargeAllocations();
  FailingLargeAllocations(const FailingLargeAllocations&) = delete;
  FailingLargeAllocations& operator=(const FailingLargeAllocations&) = delete;
};

// An opening's allocations are far fewer: a sweep that has not gone past
// them by then has found a fault, not their end.
inline constexpr long kMostAllocations = 64;

struct Sweep {
  std::uint16_t last = 0;  // the outcome of the first run not refused
  long refused = 0;        // the runs refused with 8, before it
};

// Runs `open`, which gives the error code of an opening (0 when it
// opened), with the allocations failing from the first on, then from the
// second on, and so on, until it gives anything but 8 (not enough
// memory); `after_refusal` runs, with memory again, after each 8.
template <class Open, class AfterRefusal>
Sweep sweep_failing_allocations(Open open, AfterRefusal after_refusal) {
  Sweep sweep;
  for (; sweep.refused < kMostAllocations; ++sweep.refused) {
    {
      FailingAllocations fail_from(sweep.refused);
      sweep.last = open();
    }
    if (sweep.last != 8) return sweep;
    after_refusal();
  }
  return sweep;
}

}  // namespace quorvel::testing
