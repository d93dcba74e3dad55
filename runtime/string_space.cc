#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/process_frame.h"
#include "runtime/string_value.h"

namespace quorvel::runtime {

StringSpace detail::the_string_space;

bool StringSpace::none_of_eight(std::uint16_t entry) const {
  const String* const* const at = owners_.data() + entry;
#if defined(__SSE2__)
  // 16 bytes a load over the eight entries' bytes, whatever a pointer's
  // size.
  const auto* const bytes = reinterpret_cast<const char*>(at);
  __m128i any = _mm_setzero_si128();
  for (std::size_t i = 0; i < 8 * sizeof(*at); i += 16) {
    any = _mm_or_si128(
        any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
#else
  std::uintptr_t any = 0;
  for (int i = 0; i < 8; ++i) any |= reinterpret_cast<std::uintptr_t>(at[i]);
  return any == 0;
#endif
}

std::uint32_t StringSpace::reclaim() {
  std::uint32_t to = 0;  // where the next value's head goes
  std::uint16_t kept = 0;
  const std::uint16_t end = next_entry();
  for (std::uint16_t entry = 0; entry < end; ++entry) {
    // Most entries are of values dropped since: pass over them eight at a
    // time (measured: 13 instructions a line for compaction four at a time).
    while (entry + 8 <= end && none_of_eight(entry)) entry += 8;
    if (entry == end) break;
    String* const owner = owners_[entry];
    if (owner == nullptr) continue;
    const std::uint32_t at = to + kOverhead;
    const std::uint16_t length = owner->length();
    if (owner->offset() != at) {
      std::memmove(bytes_.data() + at, bytes_.data() + owner->offset(), length);
    }
    owners_[kept] = owner;
    owner->set(kept, at, length);
    ++kept;
    to = at + length;
  }
  set_top(to, kept);
  return kSize - to;
}

std::uint8_t* StringSpace::reclaim_keeping(std::uint32_t kept) {
  const std::uint32_t old_top = top();
  reclaim();
  if (kept > 0 && top() != old_top) {
    std::memmove(bytes_.data() + top() + kOverhead,
                 bytes_.data() + old_top + kOverhead, kept);
  }
  return borrowed();
}

std::uint8_t* StringSpace::place_after_reclaim(String& owner,
                                               std::uint16_t wanted) {
  if (wanted == 0) return nullptr;
  const std::uint32_t needed = wanted + kOverhead;
  const std::uint32_t room = reclaim();
  if (room < needed) {
    ErrorStatus = kErrorStringSpaceFull;
    if (room <= kOverhead) {
      owner.word_ = String::kDidNotFit;
      return nullptr;
    }
    wanted = static_cast<std::uint16_t>(room - kOverhead);
  }
  return link_at_top(owner, wanted);
}

// --- String ---------------------------------------------------------------

String::String(std::string_view text) {
  const auto wanted = static_cast<std::uint16_t>(
      std::min<std::size_t>(text.size(), StringSpace::kSize));
  string_space().place(*this, wanted,
                       [&text](std::uint8_t* to, std::uint16_t length) {
                         std::memcpy(to, text.data(), length);
                       });
}

}  // namespace quorvel::runtime
