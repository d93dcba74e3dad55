// A string value: the type every text of the run-time is kept in.
#pragma once

#include <cstdint>
#include <string_view>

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
  // fit: one word, so that a String is written and read as one, which the
  // processor forwards from a store to the next load without waiting.
  static constexpr int kOffsetShift = 16;
  static constexpr int kEntryShift = 32;
  static constexpr std::uint64_t kDidNotFit = std::uint64_t{1} << 63;
  std::uint64_t word_ = 0;
};

}  // namespace quorvel::runtime
