// The unit tests' memory behind the program's own operator new
// (host/common/operator_new.cc): malloc's, but for the allocations a
// FailingAllocations fails.
#include "failing_allocator.h"

#include <cstdint>
#include <cstdlib>

#include "host/common/allocation.h"

namespace quorvel {
namespace testing {
namespace {
// -1 while no FailingAllocations is alive. One thread allocates in a test.
long first_failing = -1;
long asked_so_far = 0;
// SIZE_MAX while no FailingLargeAllocations is alive.
std::size_t most_allowed = SIZE_MAX;
}  // namespace

FailingAllocations::FailingAllocations(long first) {
  first_failing = first;
  asked_so_far = 0;
}
FailingAllocations::~FailingAllocations() { first_failing = -1; }

FailingLargeAllocations::FailingLargeAllocations(std::size_t most) {
  most_allowed = most;
}
FailingLargeAllocations::~FailingLargeAllocations() { most_allowed = SIZE_MAX; }
}  // namespace testing

void* host::memory_from_system(std::size_t size) noexcept {
  using testing::asked_so_far;
  using testing::first_failing;
  if (first_failing >= 0 && asked_so_far++ >= first_failing) return nullptr;
  if (size > testing::most_allowed) return nullptr;
  return std::malloc(size);
}

}  // namespace quorvel
