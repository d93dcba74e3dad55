// A string value, the type every text of the run-time is kept in, with the
// fixed 32,768-byte string space every value lives in and the operations on
// values: assign, substring and equal. All in one header, as the string
// operations of every record are inline.
//
// Each value that is not empty takes its bytes and the 2 bytes of a head
// before them, from the bottom of the space up. The head holds nothing: it
// is the room every value is counted with. A value also takes the next
// entry of a table of owners, which points at the String that holds it. So
// entries in use run in the order of their values' places: compaction
// walks the table, slides each value down over the room of the values
// dropped below it and tells its owner where it went, and dropping a value
// just clears its entry.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "host/host.h"

namespace quorvel::runtime {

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
  inline String(String&& other) noexcept;
  inline String& operator=(String&& other) noexcept;
  ~String() { release(); }

  std::uint16_t length() const { return static_cast<std::uint16_t>(word_); }
  bool empty() const { return length() == 0; }
  inline const std::uint8_t* data() const;
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data()), length()};
  }

  // True for a value that wanted bytes but got no room for even one.
  bool did_not_fit() const { return (word_ & kDidNotFit) != 0; }

 private:
  friend class StringSpace;
  void release() {
    if (length() != 0) drop();
  }
  inline void drop();

  std::uint16_t entry() const {
    return static_cast<std::uint16_t>(word_ >> kEntryShift);
  }
  std::uint16_t offset() const {
    return static_cast<std::uint16_t>(word_ >> kOffsetShift);
  }
  void set(std::uint16_t entry, std::uint32_t offset, std::uint16_t length) {
    word_ = length | static_cast<std::uint64_t>(offset) << kOffsetShift |
            static_cast<std::uint64_t>(entry) << kEntryShift;
  }

  // The value's length, the offset of its first byte in the space, its
  // entry in the string space's table of owners, and whether it did not
  // fit, in one word. Measured: as four plain fields, written one by one
  // and read back together, the processor could not forward the stores to
  // the load, and the 20 M-record scan took 0.9 s instead of 0.5 s.
  static constexpr int kOffsetShift = 16;
  static constexpr int kEntryShift = 32;
  static constexpr std::uint64_t kDidNotFit = std::uint64_t{1} << 63;
  std::uint64_t word_ = 0;
};

class StringSpace {
 public:
  static constexpr std::uint32_t kSize = 32768;
  static constexpr std::uint32_t kOverhead = 2;

  // Empties the space. No String may be alive: the process starts once.
  // Entries of owners_ from next_entry() on are never read before they are
  // written, so they need no clearing.
  void reset() { set_top(0, 0); }

  // Places a new value of up to `wanted` bytes for `owner`, which must be
  // empty, and has `fill(to, length)` write its bytes. When the space is
  // short, the value is cut to the room left and 14 is recorded; with no
  // room for one byte it stays empty, is marked as not fitting, and fill
  // is not called.
  //
  // The bytes are written before the owner is: stores of bytes may touch
  // any object as far as the compiler knows, so a String written after
  // them need not be read back from memory.
  template <typename Fill>
  [[gnu::always_inline]] void place(String& owner, std::uint16_t wanted,
                                    Fill&& fill) {
    // No test of the table of owners is needed: every entry placed since
    // the last compaction stands for at least 3 bytes below the top.
    if (wanted != 0 && wanted + kOverhead <= kSize - top()) [[likely]] {
      fill(bytes_.data() + top() + kOverhead, wanted);
      link_at_top(owner, wanted);
      return;
    }
    std::uint8_t* const to = place_after_reclaim(owner, wanted);
    if (to != nullptr) fill(to, owner.length());
  }
  // Its room is taken back at the next compaction.
  void drop(const String& value) { owners_[value.entry()] = nullptr; }
  // A value was moved into the String `to`, its new owner.
  void moved(String& to) { owners_[to.entry()] = &to; }

  // Takes back the room of values no longer in use and returns the room
  // that is then free, all in one piece above the live values.
  [[gnu::noinline]] std::uint32_t reclaim();

  // The room free right now above the highest value.
  std::uint32_t free_at_top() const { return kSize - top(); }

  // The bytes just past the head of the room at the top, which the line
  // reader borrows while it reads.
  std::uint8_t* borrowed() { return bytes_.data() + top() + kOverhead; }
  // Reclaims, taking along the first `kept` borrowed bytes; gives where
  // they are now.
  std::uint8_t* reclaim_keeping(std::uint32_t kept);
  // Makes the first `length` borrowed bytes the value of `owner`.
  void adopt(String& owner, std::uint16_t length) {
    if (length > 0) link_at_top(owner, length);
  }

  const std::uint8_t* data(const String& value) const {
    return bytes_.data() + value.offset();
  }

 private:
  // Every value takes at least 3 bytes, so this many can be placed between
  // two compactions.
  static constexpr std::uint16_t kEntries = kSize / (kOverhead + 1);

  // Rare: once in many values. Kept out of line so the usual path stays short.
  [[gnu::noinline, gnu::cold]] std::uint8_t* place_after_reclaim(
      String& owner, std::uint16_t wanted);
  // True when the eight entries from `entry` on are all of dropped values.
  bool none_of_eight(std::uint16_t entry) const;
  std::uint8_t* link_at_top(String& owner, std::uint16_t length) {
    const std::uint32_t top_and_entry = top_and_entry_;
    const auto entry = static_cast<std::uint16_t>(top_and_entry >> 16);
    const std::uint32_t offset = (top_and_entry & 0xFFFF) + kOverhead;
    owners_[entry] = &owner;
    // The new value's offset and entry, side by side as in a String, are
    // top_and_entry_ past the head: no carry, as the offset stays below
    // 32,768.
    static_assert(String::kEntryShift - String::kOffsetShift == 16);
    owner.word_ = length | static_cast<std::uint64_t>(top_and_entry + kOverhead)
                               << String::kOffsetShift;
    top_and_entry_ = top_and_entry + kOverhead + length + (1u << 16);
    return bytes_.data() + offset;
  }

  // The first byte above every placed value, and the next entry of
  // owners_: one word, as both change with every value placed. Measured:
  // as two plain fields, 17 more instructions a line, and the 20 M-record
  // scan took 0.52 s instead of 0.47 s.
  std::uint32_t top() const { return top_and_entry_ & 0xFFFF; }
  std::uint16_t next_entry() const {
    return static_cast<std::uint16_t>(top_and_entry_ >> 16);
  }
  void set_top(std::uint32_t top, std::uint16_t next_entry) {
    top_and_entry_ = top | static_cast<std::uint32_t>(next_entry) << 16;
  }

  std::array<std::uint8_t, kSize> bytes_{};
  std::uint32_t top_and_entry_ = 0;
  // The owner of each value placed since the last compaction, in the order
  // of their places; null for a value dropped since.
  std::array<String*, kEntries> owners_{};
};

namespace detail {
extern StringSpace the_string_space;
}  // namespace detail

inline StringSpace& string_space() { return detail::the_string_space; }

inline const std::uint8_t* String::data() const {
  return string_space().data(*this);
}

inline void String::drop() {
  string_space().drop(*this);
  word_ = 0;
}

inline String::String(String&& other) noexcept : word_(other.word_) {
  other.word_ = 0;
  if (length() != 0) string_space().moved(*this);
}

[[gnu::always_inline]] inline String& String::operator=(
    String&& other) noexcept {
  if (this != &other) {
    release();
    word_ = other.word_;
    other.word_ = 0;
    if (length() != 0) string_space().moved(*this);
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
  string_space().place(result, wanted,
                       [&s, start](std::uint8_t* to, std::uint16_t length) {
                         host::copy_bytes(to, s.data() + start - 1, length);
                       });
  return result;
}

// Same length and the same byte at every position.
inline bool equal(const String& a, const String& b) {
  return a.length() == b.length() &&
         host::same_bytes(a.data(), b.data(), a.length());
}

}  // namespace quorvel::runtime
