// The fixed 32,768-byte space that holds every String, and the borrowing of
// its free room by the line reader. Only the run-time works on it; it is
// in a header so that the string operations of every record are inline.
//
// Each value that is not empty takes a 2-byte head and its bytes, from the
// bottom of the space up. A String holds the value's entry in a table of
// places; the entries of the values in use form a list in the order of
// their places, so that compaction visits only those values, sliding each
// down over the room of the values dropped below it, and dropping the
// highest value gives its room back at once.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "runtime/string_value.h"

namespace quorvel::runtime {

class StringSpace {
 public:
  static constexpr std::uint32_t kSize = 32768;
  static constexpr std::uint32_t kOverhead = 2;

  StringSpace() { reset(); }
  // Empties the space. No String may be alive: the process starts once.
  void reset();

  // Places a new value of up to `wanted` bytes for `owner`, which must be
  // empty, and returns where its bytes go. When the space is short, the
  // value is cut to the room left and 14 is recorded; with no room for one
  // byte it stays empty and is marked as not fitting.
  std::uint8_t* place(String& owner, std::uint16_t wanted) {
    if (wanted != 0 && wanted + kOverhead <= kSize - top_) {
      link_at_top(owner, wanted);
      return bytes_.data() + top_ - wanted;
    }
    return place_after_reclaim(owner, wanted);
  }
  void drop(std::uint16_t slot, std::uint16_t length) {
    const Place& place = places_[slot];
    places_[place.before].after = place.after;
    places_[place.after].before = place.before;
    if (place.after == kEnds) {
      // The highest value: everything above the one below it is free.
      const Place& below = places_[place.before];
      top_ = below.offset + below.length;
    }
    live_ -= length + kOverhead;
    free_[free_count_++] = slot;
  }

  // Takes back the room of values no longer in use and returns the room
  // that is then free, all in one piece above the live values.
  [[gnu::noinline]] std::uint32_t reclaim();

  // The room free once every value no longer in use is taken back.
  std::uint32_t free_in_all() const { return kSize - live_; }
  // The room free right now above the highest value.
  std::uint32_t free_at_top() const { return kSize - top_; }

  // The bytes just past the head of the room at the top, which the line
  // reader borrows while it reads.
  std::uint8_t* borrowed() { return bytes_.data() + top_ + kOverhead; }
  // Reclaims, taking along the first `kept` borrowed bytes; gives where
  // they are now.
  std::uint8_t* reclaim_keeping(std::uint32_t kept);
  // Makes the first `length` borrowed bytes the value of `owner`.
  void adopt(String& owner, std::uint16_t length) {
    if (length > 0) link_at_top(owner, length);
  }

  const std::uint8_t* data(std::uint16_t slot) const {
    return bytes_.data() + places_[slot].offset;
  }

 private:
  // Every value takes at least 3 bytes, so this many can be alive at once.
  static constexpr std::uint16_t kMostValues = kSize / (kOverhead + 1);
  // Entry 0 of the table is the empty value's, and both ends of the list:
  // its `after` is the lowest value in use, its `before` the highest.
  static constexpr std::uint16_t kEnds = 0;
  static constexpr std::uint16_t kTableSize = kMostValues + 1;

  struct Place {
    std::uint16_t offset;  // of the value's first byte
    std::uint16_t length;
    std::uint16_t before;  // the entries of the values below and above
    std::uint16_t after;
  };

  // Rare: once in many values. Kept out of line so the usual path stays short.
  [[gnu::noinline, gnu::cold]] std::uint8_t* place_after_reclaim(
      String& owner, std::uint16_t wanted);
  void link_at_top(String& owner, std::uint16_t length) {
    const std::uint16_t slot = free_[--free_count_];
    const std::uint16_t highest = places_[kEnds].before;
    places_[slot] = Place{static_cast<std::uint16_t>(top_ + kOverhead), length,
                          highest, kEnds};
    places_[highest].after = slot;
    places_[kEnds].before = slot;
    owner.set(slot, length);
    owner.did_not_fit_ = false;
    top_ += length + kOverhead;
    live_ += length + kOverhead;
  }

  std::array<std::uint8_t, kSize> bytes_{};
  std::uint32_t top_ = 0;   // first byte above every placed value
  std::uint32_t live_ = 0;  // bytes taken by live values, heads included
  std::array<Place, kTableSize> places_{};
  // Free entries of places_, as a stack: free_[0, free_count_).
  std::array<std::uint16_t, kMostValues> free_{};
  std::uint16_t free_count_ = 0;
};

namespace detail {
extern StringSpace the_string_space;
}  // namespace detail

inline StringSpace& string_space() { return detail::the_string_space; }

inline const std::uint8_t* String::data() const {
  return string_space().data(place());
}

inline void String::drop() {
  string_space().drop(place(), length());
  place_and_length_ = 0;
}

}  // namespace quorvel::runtime
