// Loaded into the built program with LD_PRELOAD: memory runs out on
// demand. The malloc calls from the $QUORVEL_FAIL_MALLOC_FROM-th on,
// counted from 0 once the shim is loaded, give null, as when the system
// has no memory left; the ones before it are the C library's.
#include <cstdlib>

extern "C" void* __libc_malloc(size_t size);

namespace {
long first_failing = -1;  // -1 until loaded, or when none fail
long calls = 0;

__attribute__((constructor)) void load() {
  if (const char* from = std::getenv("QUORVEL_FAIL_MALLOC_FROM"))
    first_failing = std::strtol(from, nullptr, 10);
}
}  // namespace

extern "C" void* malloc(size_t size) {
  if (first_failing >= 0 && calls++ >= first_failing) return nullptr;
  return __libc_malloc(size);
}
