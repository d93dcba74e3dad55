/*
 * Makes room in the string space when the quick path in place() finds too little above top_ or no
 * free entry. Dropping a value only clears its bit in used_, so its bytes come back when reclaim()
 * slides the live values down. That changes offsets in places_ but not entry numbers, so Strings
 * stay valid while pointers from data() go stale.
 */
#include <algorithm>
#include <cstring>

#include "runtime/process_frame.h"
#include "runtime/string_value.h"

namespace quorvel::runtime {

StringSpace detail::the_string_space;

std::uint32_t StringSpace::reclaim() {
  // The entries in use, in the order of their values' places: sorted by
  // insertion, as they are few.
  std::array<std::uint8_t, kMostValues> live;
  std::uint32_t count = 0;
  for (std::uint32_t used = used_; used != 0; used &= used - 1) {
    const auto entry = static_cast<std::uint8_t>(__builtin_ctz(used));
    std::uint32_t i = count++;
    for (; i > 0 && places_[live[i - 1]].offset > places_[entry].offset; --i) {
      live[i] = live[i - 1];
    }
    live[i] = entry;
  }
  // Going upwards by offset, a move never overwrites a live value not yet moved. With 5 bytes
  // dropped at offset 2 and 3 live bytes at offset 9, the 3 move to offset 2 and top_ falls from
  // 12 to 5.
  std::uint32_t to = 0;  // where the next value's head goes
  for (std::uint32_t i = 0; i < count; ++i) {
    Place& place = places_[live[i]];
    const std::uint32_t at = to + kOverhead;
    if (place.offset != at) {
      std::memmove(bytes_.data() + at, bytes_.data() + place.offset,
                   place.length);
      place.offset = static_cast<std::uint16_t>(at);
    }
    to = at + place.length;
  }
  top_ = to;
  return free_at_top();
}

std::uint8_t* StringSpace::reclaim_keeping(std::uint32_t kept) {
  // The borrowed bytes lie above the old top_, where reclaim() writes nothing, so they are still
  // whole when moved down; the two ranges may overlap.
  const std::uint32_t old_top = top_;
  reclaim();
  if (kept > 0 && top_ != old_top) {
    std::memmove(bytes_.data() + top_ + kOverhead,
                 bytes_.data() + old_top + kOverhead, kept);
  }
  return borrowed();
}

std::uint8_t* StringSpace::place_after_reclaim(String& owner,
                                               std::uint16_t wanted) {
  if (wanted == 0) return nullptr;
  const std::uint32_t needed = wanted + kOverhead;
  const std::uint32_t room = reclaim();
  // Room is 0 when all 32 entries are in use, whatever bytes are free. With room 10 and 20 bytes
  // wanted, the value is cut to 8.
  if (room < needed) {
    ErrorStatus = kErrorStringSpaceFull;
    if (room <= kOverhead) {
      owner.entry_ = String::kDidNotFit;
      return nullptr;
    }
    wanted = static_cast<std::uint16_t>(room - kOverhead);
  }
  link_at_top(owner, wanted);
  return bytes_.data() + places_[owner.entry_].offset;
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
