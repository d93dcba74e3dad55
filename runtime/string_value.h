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
  String(String&& other) noexcept
      : place_and_length_(other.place_and_length_),
        did_not_fit_(other.did_not_fit_) {
    other.place_and_length_ = 0;
  }
  String& operator=(String&& other) noexcept {
    if (this != &other) {
      release();
      place_and_length_ = other.place_and_length_;
      did_not_fit_ = other.did_not_fit_;
      other.place_and_length_ = 0;
    }
    return *this;
  }
  ~String() { release(); }

  std::uint16_t length() const {
    return static_cast<std::uint16_t>(place_and_length_ >> 16);
  }
  bool empty() const { return length() == 0; }
  inline const std::uint8_t* data() const;
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data()), length()};
  }

  // True for a value that wanted bytes but got no room for even one.
  bool did_not_fit() const { return did_not_fit_; }

 private:
  friend class StringSpace;
  void release() {
    if (length() != 0) drop();
  }
  inline void drop();
  std::uint16_t place() const {
    return static_cast<std::uint16_t>(place_and_length_);
  }
  void set(std::uint16_t place, std::uint16_t length) {
    place_and_length_ = place | static_cast<std::uint32_t>(length) << 16;
  }

  // The value's entry in the string space's table of places (entry 0 is
  // the empty value's) and, above it, its length. They are one word so that
  // a String is written and read as one, which the processor forwards from
  // a store to the next load without waiting.
  std::uint32_t place_and_length_ = 0;
  bool did_not_fit_ = false;
};

}  // namespace quorvel::runtime
