#include "runtime/string_space.h"

#include "runtime/process_frame.h"

#include <algorithm>
#include <cstring>

namespace quorvel::runtime {

StringSpace detail::the_string_space;

void StringSpace::reset() {
  top_ = live_ = 0;
  places_[kEnds] = Place{0, 0, kEnds, kEnds};
  free_count_ = kMostValues;
  for (std::uint16_t i = 0; i < kMostValues; ++i) {
    free_[i] = static_cast<std::uint16_t>(kMostValues - i);
  }
}

std::uint32_t StringSpace::reclaim() {
  std::uint32_t to = 0;  // where the next value's head goes
  for (std::uint16_t slot = places_[kEnds].after; slot != kEnds;
       slot = places_[slot].after) {
    Place& place = places_[slot];
    const std::uint32_t at = to + kOverhead;
    if (place.offset != at) {
      std::memmove(bytes_.data() + at, bytes_.data() + place.offset,
                   place.length);
      place.offset = static_cast<std::uint16_t>(at);
    }
    to = at + place.length;
  }
  top_ = to;
  return kSize - top_;
}

std::uint8_t* StringSpace::reclaim_keeping(std::uint32_t kept) {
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
  std::uint32_t room = reclaim();
  if (room < needed) {
    ErrorStatus = kErrorStringSpaceFull;
    if (room <= kOverhead) {
      owner.did_not_fit_ = true;
      return nullptr;
    }
    wanted = static_cast<std::uint16_t>(room - kOverhead);
  }
  link_at_top(owner, wanted);
  return bytes_.data() + places_[owner.place()].offset;
}

// --- String ---------------------------------------------------------------

String::String(std::string_view text) {
  const auto wanted = static_cast<std::uint16_t>(
      std::min<std::size_t>(text.size(), StringSpace::kSize));
  std::uint8_t* to = string_space().place(*this, wanted);
  if (to != nullptr) std::memcpy(to, text.data(), length());
}

}  // namespace quorvel::runtime
