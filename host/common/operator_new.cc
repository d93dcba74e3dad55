// The program's operator new and delete, on memory_from_system and free.
// The C++ library's nothrow new asks its throwing new and catches the
// throw; when memory is short, there may be no memory for the exception
// either, and the throw itself ends the process. Here a nothrow new that
// finds no memory only gives null, whatever is left.
#include <cstdlib>
#include <new>

#include "host/common/allocation.h"

namespace {
void* allocate(std::size_t size) noexcept {
  return quorvel::host::memory_from_system(size == 0 ? 1 : size);
}
void* allocate_or_throw(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
