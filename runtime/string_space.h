// The fixed 32,768-byte space that holds every String, and the borrowing of
// its free room by the line reader. Internal to the run-time library.
//
// Each value that is not empty is a 2-byte head followed by its bytes. The
// head of a value in use names its entry in a table of places, which is
// all a String holds, so moving a String is copying a number. When a value
// is dropped its head records its length instead, so that compaction can
// walk the space from the bottom, sliding live values down over the gaps.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "runtime/process_frame.h"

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
    const std::uint32_t at = places_[slot].offset - kOverhead;
    live_ -= length + kOverhead;
    free_[free_count_++] = slot;
    if (at + kOverhead + length == top_) {
      top_ = at;  // room at the top is free at once
    } else {
      set_head(at, static_cast<std::uint16_t>(kDroppedBit | length));
    }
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
  void adopt(String& owner, std::uint16_t length);

  const std::uint8_t* data(std::uint16_t slot) const {
    return bytes_.data() + places_[slot].offset;
  }

 private:
  // Every value takes at least 3 bytes, so this many can be alive at once;
  // entry 0 of the table stays the empty value's.
  static constexpr std::uint16_t kMostValues = kSize / (kOverhead + 1);
  static constexpr std::uint16_t kTableSize = kMostValues + 1;
  static constexpr std::uint16_t kDroppedBit = 0x8000;

  struct Place {
    std::uint16_t offset;  // of the value's first byte
    std::uint16_t length;
  };

  // Rare: once in many values. Kept out of line so the usual path stays short.
  [[gnu::noinline, gnu::cold]] std::uint8_t* place_after_reclaim(
      String& owner, std::uint16_t wanted);
  void link_at_top(String& owner, std::uint16_t length) {
    const std::uint16_t slot = free_[--free_count_];
    places_[slot] = Place{static_cast<std::uint16_t>(top_ + kOverhead), length};
    set_head(top_, slot);
    owner.slot_ = slot;
    owner.length_ = length;
    owner.did_not_fit_ = false;
    top_ += length + kOverhead;
    live_ += length + kOverhead;
  }
  std::uint16_t head_at(std::uint32_t at) const {
    std::uint16_t head;
    std::memcpy(&head, bytes_.data() + at, sizeof head);
    return head;
  }
  void set_head(std::uint32_t at, std::uint16_t head) {
    std::memcpy(bytes_.data() + at, &head, sizeof head);
  }

  std::array<std::uint8_t, kSize> bytes_{};
  std::uint32_t top_ = 0;   // first byte above every placed value
  std::uint32_t live_ = 0;  // bytes taken by live values, heads included
  std::array<Place, kTableSize> places_{};
  // Free entries of places_, as a stack: free_[0, free_count_).
  std::array<std::uint16_t, kMostValues> free_{};
  std::uint16_t free_count_ = 0;
};

StringSpace& string_space();

}  // namespace quorvel::runtime
