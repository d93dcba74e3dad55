// The memory behind the program's operator new: the C library's.
#include <cstdlib>

#include "host/common/allocation.h"

namespace quorvel::host {

void* memory_from_system(std::size_t size) noexcept {
  return std::malloc(size);
}

}  // namespace quorvel::host
