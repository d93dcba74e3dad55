#include "runtime/string_space.h"

#include <algorithm>
#include <cstring>

namespace quorvel::runtime {

namespace {
StringSpace the_space;

// Copies and comparisons of the few bytes of a field, without a call: two
// overlapping loads cover any length from 4 to 8, or from 8 to 16.
template <typename Word>
Word load(const std::uint8_t* at) {
  Word w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

template <typename Word>
void copy_two_words(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  const Word head = load<Word>(from);
  const Word tail = load<Word>(from + n - sizeof(Word));
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof(Word), &tail, sizeof tail);
}

void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    copy_two_words<std::uint64_t>(to, from, n);
  } else if (n >= 4 && n < 8) {
    copy_two_words<std::uint32_t>(to, from, n);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

template <typename Word>
bool same_two_words(const std::uint8_t* x, const std::uint8_t* y,
                    std::size_t n) {
  return load<Word>(x) == load<Word>(y) &&
         load<Word>(x + n - sizeof(Word)) == load<Word>(y + n - sizeof(Word));
}

bool same_bytes(const std::uint8_t* x, const std::uint8_t* y, std::size_t n) {
  if (n >= 8 && n <= 16) return same_two_words<std::uint64_t>(x, y, n);
  if (n >= 4 && n < 8) return same_two_words<std::uint32_t>(x, y, n);
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (x[i] != y[i]) return false;
    }
    return true;
  }
  return std::memcmp(x, y, n) == 0;
}
}  // namespace

StringSpace& string_space() { return the_space; }

void StringSpace::reset() {
  top_ = live_ = 0;
  places_[0] = Place{0, 0};
  free_count_ = kMostValues;
  for (std::uint16_t i = 0; i < kMostValues; ++i) {
    free_[i] = static_cast<std::uint16_t>(kMostValues - i);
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
  return bytes_.data() + places_[owner.slot_].offset;
}

void StringSpace::adopt(String& owner, std::uint16_t length) {
  if (length > 0) link_at_top(owner, length);
}

// --- String ---------------------------------------------------------------

String::String(std::string_view text) {
  const auto wanted = static_cast<std::uint16_t>(
      std::min<std::size_t>(text.size(), StringSpace::kSize));
  std::uint8_t* to = the_space.place(*this, wanted);
  if (to != nullptr) std::memcpy(to, text.data(), length());
}

void String::drop() {
  the_space.drop(slot_, length_);
  slot_ = length_ = 0;
}

const std::uint8_t* String::data() const { return the_space.data(slot_); }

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
  if (to != nullptr) copy_bytes(to, s.data() + start - 1, result.length());
  return result;
}

bool equal(const String& a, const String& b) {
  const std::uint16_t length = a.length();
  if (length != b.length()) return false;
  return same_bytes(a.data(), b.data(), length);
}

}  // namespace quorvel::runtime
