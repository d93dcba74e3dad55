// Copies and compares of a few to a few hundred bytes in plain loads and
// stores, for the host's windows and the run-time's strings alike: short
// ones take two overlapping words, longer ones 16-byte blocks and one
// overlapping block for the tail. The line's content and the fields of a
// record are both in that range. std::memcpy and std::memcmp are not used
// for them: where GCC 12 knows a length to be small (as after a test of
// it), it inlines memcpy as `rep movsb`, whose start-up cost on every copy
// is what is slow, and where it does not, every copy is a call
// (docs/performance.md has the figures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace detail {
template <typename Word>
inline Word load(const std::uint8_t* at) {
  Word w;
  std::memcpy(&w, at, sizeof w);
  return w;
}
template <typename Word>
inline void store(std::uint8_t* at, Word w) {
  std::memcpy(at, &w, sizeof w);
}
template <typename Word>
inline void copy_two_words(std::uint8_t* to, const std::uint8_t* from,
                           std::size_t n) {
  const Word head = load<Word>(from);
  const Word tail = load<Word>(from + n - sizeof(Word));
  store(to, head);
  store(to + n - sizeof(Word), tail);
}
}  // namespace detail

// Copies `n` bytes; the two areas must not overlap.
inline void copy_bytes(std::uint8_t* to, const std::uint8_t* from,
                       std::size_t n) {
  if (n >= 4 && n <= 8) {
    detail::copy_two_words<std::uint32_t>(to, from, n);
  } else if (n > 8 && n <= 16) {
    detail::copy_two_words<std::uint64_t>(to, from, n);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
#if defined(__SSE2__)
    using Block = __m128i;
    const auto get = [](const std::uint8_t* at) {
      return _mm_loadu_si128(reinterpret_cast<const Block*>(at));
    };
    const auto put = [](std::uint8_t* at, Block b) {
      _mm_storeu_si128(reinterpret_cast<Block*>(at), b);
    };
    const Block last = get(from + n - 16);
    std::size_t i = 0;
    for (; i + 256 <= n; i += 256) {
#pragma GCC unroll 16
      for (std::size_t j = 0; j < 256; j += 16) {
        put(to + i + j, get(from + i + j));
      }
    }
    for (; i + 64 <= n; i += 64) {
      const Block a = get(from + i), b = get(from + i + 16),
                  c = get(from + i + 32), d = get(from + i + 48);
      put(to + i, a);
      put(to + i + 16, b);
      put(to + i + 32, c);
      put(to + i + 48, d);
    }
    for (; i + 16 <= n; i += 16) put(to + i, get(from + i));
    put(to + n - 16, last);
#else
    std::memcpy(to, from, n);
#endif
  }
}

// Same bytes in both areas of `n` bytes.
inline bool same_bytes(const std::uint8_t* x, const std::uint8_t* y,
                       std::size_t n) {
  using detail::load;
  if (n >= 4 && n <= 8) {
    return load<std::uint32_t>(x) == load<std::uint32_t>(y) &&
           load<std::uint32_t>(x + n - 4) == load<std::uint32_t>(y + n - 4);
  }
  if (n > 8 && n <= 16) {
    return load<std::uint64_t>(x) == load<std::uint64_t>(y) &&
           load<std::uint64_t>(x + n - 8) == load<std::uint64_t>(y + n - 8);
  }
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (x[i] != y[i]) return false;
    }
    return true;
  }
  return std::memcmp(x, y, n) == 0;
}

}  // namespace quorvel
