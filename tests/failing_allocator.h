// Memory that runs out on demand, in the unit tests: while a
// FailingAllocations is alive, the allocations from its n-th on (counted
// from 0) fail, as when memory runs out. Everywhere else it is malloc's.
#pragma once

namespace quorvel::testing {

class FailingAllocations {
 public:
  explicit FailingAllocations(long first_failing);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace quorvel::testing
