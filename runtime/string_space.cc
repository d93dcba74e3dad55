#include <algorithm>
#include <cstring>

#include "runtime/process_frame.h"
#include "runtime/string_value.h"

namespace quorvel::runtime {

StringSpace detail::the_string_space;

bool StringSpace::none_of_four(std::uint16_t entry) const {
  const auto bits = [this](std::uint16_t at) {
    return reinterpret_cast<std::uintptr_t>(owners_[at]);
  };
  return (bits(entry) | bits(entry + 1) | bits(entry + 2) | bits(entry + 3)) ==
         0;
}

std::uint32_t StringSpace::reclaim() {
  std::uint32_t to = 0;  // where the next value's head goes
  std::uint16_t kept = 0;
  const std::uint16_t end = next_entry();
  for (std::uint16_t entry = 0; entry < end; ++entry) {
    // Most entries are of values dropped since: pass over them four at a
    // time.
    while (entry + 4 <= end && none_of_four(entry)) entry += 4;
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
