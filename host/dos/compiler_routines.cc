// The routines GCC's code calls by name, which freestanding code has no
// library for: copies, fills and compares, mostly as string instructions
// (the direction flag clear, as the compiler expects, but inside memmove's
// copy down), strlen, and the deallocation a virtual destructor names.
#include <cstddef>

extern "C" {

void* memcpy(void* to, const void* from, std::size_t n) {
  void* at = to;
  asm volatile("rep movsb" : "+D"(at), "+S"(from), "+c"(n) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, std::size_t n) {
  if (to <= from || static_cast<const char*>(from) + n <= to) {
    return memcpy(to, from, n);
  }
  // Overlapping, with the destination above: from the last byte down.
  void* last_to = static_cast<char*>(to) + n - 1;
  const void* last_from = static_cast<const char*>(from) + n - 1;
  asm volatile("std\n\trep movsb\n\tcld"
               : "+D"(last_to), "+S"(last_from), "+c"(n)
               :
               : "memory");
  return to;
}

void* memset(void* to, int byte, std::size_t n) {
  void* at = to;
  asm volatile("rep stosb" : "+D"(at), "+c"(n) : "a"(byte) : "memory");
  return to;
}

std::size_t strlen(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

int memcmp(const void* x, const void* y, std::size_t n) {
  const auto* a = static_cast<const unsigned char*>(x);
  const auto* b = static_cast<const unsigned char*>(y);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

}  // extern "C"

// The program makes nothing on a heap (there is no operator new to link),
// so a null pointer is all that can come here, and that frees nothing.
void operator delete(void* /*object*/) noexcept {}
void operator delete(void* /*object*/, std::size_t /*size*/) noexcept {}
