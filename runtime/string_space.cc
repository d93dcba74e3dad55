#include "runtime/string_space.h"

#include <algorithm>
#include <cstring>

namespace quorvel::runtime {

namespace {
StringSpace the_space;
}  // namespace

StringSpace& string_space() { return the_space; }

void StringSpace::reset() {
  top_ = live_ = 0;
  free_count_ = kMostValues;
  for (std::uint16_t i = 0; i < kMostValues; ++i) {
    free_[i] = static_cast<std::uint16_t>(kMostValues - 1 - i);
  }
}

std::uint32_t StringSpace::reclaim() {
  if (top_ == live_) return kSize - top_;
  std::uint32_t to = 0;
  for (std::uint32_t at = 0; at < top_;) {
    const std::uint16_t head = head_at(at);
    if ((head & kDroppedBit) != 0) {
      at += (head & ~kDroppedBit) + kOverhead;
      continue;
    }
    Place& place = places_[head];
    const std::uint32_t size = place.length + kOverhead;
    if (at != to) std::memmove(bytes_.data() + to, bytes_.data() + at, size);
    place.offset = static_cast<std::uint16_t>(to + kOverhead);
    at += size;
    to += size;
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

void StringSpace::link_at_top(String& owner, std::uint16_t length) {
  const std::uint16_t slot = free_[--free_count_];
  places_[slot] = Place{static_cast<std::uint16_t>(top_ + kOverhead), length};
  set_head(top_, slot);
  owner.slot_ = slot;
  owner.did_not_fit_ = false;
  top_ += length + kOverhead;
  live_ += length + kOverhead;
}

std::uint8_t* StringSpace::place(String& owner, std::uint16_t wanted) {
  if (wanted == 0) return nullptr;
  const std::uint32_t needed = wanted + kOverhead;
  std::uint32_t room = kSize - top_;
  if (room < needed) room = reclaim();
  if (room < needed) {
    ErrorStatus = kErrorStringSpaceFull;
    if (room <= kOverhead) {
      owner.did_not_fit_ = true;
      return nullptr;
    }
    wanted = static_cast<std::uint16_t>(room - kOverhead);
  }
  link_at_top(owner, wanted);
  return bytes_.data() + places_[owner.slot_].offset;
}

void StringSpace::adopt(String& owner, std::uint16_t length) {
  if (length > 0) link_at_top(owner, length);
}

void StringSpace::drop(std::uint16_t slot) {
  const Place place = places_[slot];
  const std::uint32_t at = place.offset - kOverhead;
  live_ -= place.length + kOverhead;
  free_[free_count_++] = slot;
  if (at + kOverhead + place.length == top_) {
    top_ = at;  // room at the top is free at once
  } else {
    set_head(at, static_cast<std::uint16_t>(kDroppedBit | place.length));
  }
}

// --- String ---------------------------------------------------------------

String::String(std::string_view text) {
  const auto wanted = static_cast<std::uint16_t>(
      std::min<std::size_t>(text.size(), StringSpace::kSize));
  std::uint8_t* to = the_space.place(*this, wanted);
  if (to != nullptr) std::memcpy(to, text.data(), length());
}

void String::release() {
  if (slot_ != kNoSlot) the_space.drop(slot_);
  slot_ = kNoSlot;
}

std::uint16_t String::length() const {
  return slot_ == kNoSlot ? 0 : the_space.length(slot_);
}

const std::uint8_t* String::data() const {
  static constexpr std::uint8_t kNothing = 0;
  return slot_ == kNoSlot ? &kNothing : the_space.data(slot_);
}

void assign(String& target, String&& value) {
  if (!value.did_not_fit()) target = std::move(value);
}

String substring(const String& s, std::uint16_t start, std::uint16_t count) {
  String result;
  if (start == 0 || start > s.length()) return result;
  const auto wanted = std::min<std::uint16_t>(
      count, static_cast<std::uint16_t>(s.length() - start + 1));
  // Placing the new value may compact the space, so s is read afterwards.
  std::uint8_t* to = the_space.place(result, wanted);
  if (to != nullptr) {
    const std::uint8_t* from = s.data() + start - 1;
    const std::uint16_t n = result.length();
    if (n <= 16) {  // fields are short: no call for them
      for (std::uint16_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      std::memcpy(to, from, n);
    }
  }
  return result;
}

bool equal(const String& a, const String& b) {
  const std::uint16_t length = a.length();
  if (length != b.length()) return false;
  const std::uint8_t* x = a.data();
  const std::uint8_t* y = b.data();
  if (length <= 16) {  // fields are short: no call for them
    for (std::uint16_t i = 0; i < length; ++i) {
      if (x[i] != y[i]) return false;
    }
    return true;
  }
  return std::memcmp(x, y, length) == 0;
}

}  // namespace quorvel::runtime
