// Memory a host takes while the program runs: running out of it is an
// outcome the host gives back (an opening refused with 8), never an
// exception, which would end the process with an abort.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace quorvel::host {

// `size` bytes (at least 1) that free gives back, or null, behind every
// operator new (host/common/operator_new.cc): malloc, or in the unit tests
// one that fails on demand.
void* memory_from_system(std::size_t size) noexcept;

// A new T, or null when there is no memory for it.
template <class T, class... Args>
std::unique_ptr<T> make_or_null(Args&&... args) {
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// `count` new Ts, not set, or null when there is no memory for them.
template <class T>
std::unique_ptr<T[]> make_array_or_null(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// The words after the program's name, argv[1] on, joined by single blanks
// as the text typed after it would be, with a NUL after them; `length`
// their count. Null when there is no memory for them.
template <class Char>
std::unique_ptr<Char[]> joined_words(int argc, Char** argv,
                                     std::size_t& length) {
  using Traits = std::char_traits<Char>;
  std::size_t size = 0;
  for (int i = 1; i < argc; ++i) size += Traits::length(argv[i]) + 1;
  auto words = make_array_or_null<Char>(size + 1);
  if (!words) return words;
  length = 0;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) words[length++] = Char(' ');
    const std::size_t n = Traits::length(argv[i]);
    Traits::copy(words.get() + length, argv[i], n);
    length += n;
  }
  words[length] = Char();
  return words;
}

// A buffer of the largest size there is memory for, of `most`, half of it,
// a quarter, and so on down to `least` bytes, each asked of `get(size)`,
// which gives the memory or null; a null memory and size 0 when no size is
// had. Every buffer that can be smaller is had this way, so that memory
// short of the most makes a buffer smaller, never an opening refused.
template <class Get>
auto largest_buffer(std::size_t most, std::size_t least, Get get) {
  struct Buffer {
    decltype(get(most)) memory;
    std::size_t size;
  };
  for (std::size_t size = most; size >= least && size > 0; size /= 2) {
    if (auto memory = get(size)) return Buffer{std::move(memory), size};
  }
  return Buffer{{}, 0};
}

}  // namespace quorvel::host
