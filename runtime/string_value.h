// A string value, the type every text of the run-time is kept in, with the
// fixed 32,768-byte string space every value lives in and the operations on
// values: assign, substring and equal. All in one header, as the string
// operations of every record are inline.
//
// Each value that is not empty takes its bytes and the 2 bytes of a head
// before them, from the bottom of the space up. The head holds nothing: it
// is the room every value is counted with. Beside the bytes there is a
// small table of the values alive, each entry the value's offset and
// length; a String holds only the number of its entry. So moving a String
// is copying a number, dropping a value frees its entry, and compaction
// sorts the few entries in use by offset and slides each value down over
// the room of the values dropped below it.
//
// Why the heads hold nothing, rather than an entry's number for a live
// value and a mark and length for a dropped one, for compaction to walk
// the bytes from the bottom: that costs a store into the bytes at every
// value placed and dropped, and compaction a step for every value dropped
// since the last one (thousands), where sorting the live entries costs a
// few steps for each of the handful alive (docs/performance.md has the
// figures). The table's size is the one limit this adds: with every entry
// in use there is no room, as with a full space.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/byte_copy.h"
#include "host/host.h"

namespace quorvel::runtime {

class String;

// The space every String lives in.
class StringSpace {
 public:
  static constexpr std::uint32_t kSize = 32768;
  static constexpr std::uint32_t kOverhead = 2;
  // How many values can be alive at once: the table's entries for values.
  static constexpr std::uint32_t kMostValues = 32;

  // Empties the space. No String may be alive: the process starts once.
  void reset() {
    top_ = 0;
    used_ = 0;
  }

  // Places a new value of up to `wanted` bytes for `owner`, which must be
  // empty, and has `fill(to, length)` write its bytes. When the space is
  // short, the value is cut to the room left and 14 is recorded; with no
  // room for one byte, or no free entry, it stays empty, is marked as not
  // fitting, and fill is not called.
  template <typename Fill>
  void place(String& owner, std::uint16_t wanted, Fill&& fill);
  // Its room is taken back at the next compaction.
  inline void drop(const String& value);

  // Takes back the room of values no longer in use and returns the room
  // that is then free, all in one piece above the live values.
  std::uint32_t reclaim();

  // The room reclaim() would give, found without moving anything.
  std::uint32_t free_when_reclaimed() const {
    if (used_ == kAllUsed) return 0;
    std::uint32_t live = 0;
    for (std::uint32_t used = used_; used != 0; used &= used - 1) {
      live += held(places_[__builtin_ctz(used)].length);
    }
    return kSize - live;
  }
  // What a value of `length` bytes takes of the space.
  static constexpr std::uint32_t held(std::uint32_t length) {
    return length != 0 ? length + kOverhead : 0;
  }

  // The room free right now above the highest value: none while every
  // entry of the table is in use, as no value could be made there.
  std::uint32_t free_at_top() const {
    return used_ != kAllUsed ? kSize - top_ : 0;
  }

  // The bytes just past the head of the room at the top, which the line
  // reader borrows while it reads.
  std::uint8_t* borrowed() { return bytes_.data() + top_ + kOverhead; }
  // Reclaims, taking along the first `kept` borrowed bytes; gives where
  // they are now.
  std::uint8_t* reclaim_keeping(std::uint32_t kept);
  // Makes the first `length` borrowed bytes the value of `owner`; `length`
  // is within the room free_at_top() gave.
  void adopt(String& owner, std::uint16_t length) {
    if (length > 0) link_at_top(owner, length);
  }

  inline std::uint16_t length(const String& value) const;
  inline const std::uint8_t* data(const String& value) const;

 private:
  struct Place {
    std::uint16_t offset = 0;  // of the value's first byte, past its head
    std::uint16_t length = 0;
  };
  static constexpr std::uint32_t kAllUsed = ~std::uint32_t{0};
  static_assert(kMostValues == 32, "used_ has a bit for each value's entry");

  // Rare: once in many values. No noinline or cold on it: they cost more a
  // line (docs/performance.md).
  std::uint8_t* place_after_reclaim(String& owner, std::uint16_t wanted);
  // There is a free entry and room for `length` bytes and the head.
  inline void link_at_top(String& owner, std::uint16_t length);

  std::array<std::uint8_t, kSize> bytes_{};
  // All zero at first, so the space takes no room in the program's file.
  std::uint32_t top_ = 0;   // the first byte above every placed value
  std::uint32_t used_ = 0;  // bit i: entry i is in use
  std::array<Place, kMostValues + 2> places_{};
};

// A string value: bytes with a 16-bit length, kept in the process's fixed
// string space. Each value that is not empty takes its length plus 2 bytes
// of that space. Values move when the space is compacted, so data() is only
// good until the next value is made.
class String {
 public:
  String() = default;
  // A new value holding `text`, cut to the room that is left when the
  // space is full (which records 14).
  explicit String(std::string_view text);
  String(const String&) = delete;
  String& operator=(const String&) = delete;
  String(String&& other) noexcept : entry_(other.entry_) {
    other.entry_ = kEmpty;
  }
  inline String& operator=(String&& other) noexcept;
  ~String() { release(); }

  inline std::uint16_t length() const;
  bool empty() const { return length() == 0; }
  inline const std::uint8_t* data() const;
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data()), length()};
  }

  // True for a value that wanted bytes but got no room for even one.
  bool did_not_fit() const { return entry_ == kDidNotFit; }

 private:
  friend class StringSpace;
  // Entries 0 to StringSpace::kMostValues - 1 of the string space's table
  // are for values; the two after them stand for no bytes: length 0 at
  // offset 0.
  static constexpr auto kEmpty =
      static_cast<std::uint8_t>(StringSpace::kMostValues);
  static constexpr auto kDidNotFit = static_cast<std::uint8_t>(kEmpty + 1);

  inline void release();

  std::uint8_t entry_ = kEmpty;  // the value's entry in the table
};

template <typename Fill>
inline void StringSpace::place(String& owner, std::uint16_t wanted,
                               Fill&& fill) {
  if (wanted != 0 && wanted + kOverhead <= kSize - top_ && used_ != kAllUsed) {
    fill(bytes_.data() + top_ + kOverhead, wanted);
    link_at_top(owner, wanted);
    return;
  }
  std::uint8_t* const to = place_after_reclaim(owner, wanted);
  if (to != nullptr) fill(to, owner.length());
}

inline void StringSpace::drop(const String& value) {
  used_ &= ~(std::uint32_t{1} << value.entry_);
}

inline std::uint16_t StringSpace::length(const String& value) const {
  return places_[value.entry_].length;
}
inline const std::uint8_t* StringSpace::data(const String& value) const {
  return bytes_.data() + places_[value.entry_].offset;
}

inline void StringSpace::link_at_top(String& owner, std::uint16_t length) {
  const auto entry = static_cast<std::uint8_t>(__builtin_ctz(~used_));
  used_ |= used_ + 1;  // sets the lowest clear bit, entry's
  const std::uint32_t offset = top_ + kOverhead;
  places_[entry] = {static_cast<std::uint16_t>(offset), length};
  top_ = offset + length;
  owner.entry_ = entry;
}

namespace detail {
extern StringSpace the_string_space;
}  // namespace detail

inline StringSpace& string_space() { return detail::the_string_space; }

inline std::uint16_t String::length() const {
  return string_space().length(*this);
}

inline const std::uint8_t* String::data() const {
  return string_space().data(*this);
}

inline void String::release() {
  if (entry_ < kEmpty) string_space().drop(*this);
  entry_ = kEmpty;
}

inline String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    release();
    entry_ = other.entry_;
    other.entry_ = kEmpty;
  }
  return *this;
}

// target <- value: an assignment that leaves its target as it was when the
// value found no room at all in the string space.
inline void assign(String& target, String&& value) {
  if (!value.did_not_fit()) target = std::move(value);
}

// The bytes of `s` from 1-based position `start`, `count` of them but no
// more than remain; empty when start is 0 or past the end.
inline String substring(const String& s, std::uint16_t start,
                        std::uint16_t count) {
  String result;
  if (start == 0 || start > s.length()) return result;
  const std::uint16_t left = static_cast<std::uint16_t>(s.length() - start + 1);
  const std::uint16_t wanted = count < left ? count : left;
  // Placing the new value may compact the space, so s is read afterwards.
  // copy_bytes, not std::memcpy, for the reason base/byte_copy.h gives.
  string_space().place(result, wanted,
                       [&s, start](std::uint8_t* to, std::uint16_t length) {
                         copy_bytes(to, s.data() + start - 1, length);
                       });
  return result;
}

// Same length and the same byte at every position; not std::memcmp, a
// call for the 4 bytes of a field (base/byte_copy.h).
inline bool equal(const String& a, const String& b) {
  return a.length() == b.length() && same_bytes(a.data(), b.data(), a.length());
}

}  // namespace quorvel::runtime
