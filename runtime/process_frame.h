// The process frame: start-up and end of the process, the command tail, the
// process-wide error status, and the string space every String lives in.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"

namespace quorvel::runtime {

// 0 while no failure has been recorded since the last clear, otherwise the
// number of that failure (1 to 255).
extern std::uint16_t ErrorStatus;

inline constexpr std::uint16_t kErrorStringSpaceFull = 14;

// Records `number` unless an earlier number is still recorded.
inline void raise_error(std::uint16_t number) {
  if (ErrorStatus == 0) ErrorStatus = number;
}
inline void clear_error() { ErrorStatus = 0; }

// Puts every piece of process-wide state at its start value and makes
// `host` the machine the run-time works on. `tail` is the text typed after
// the program's name.
void start_process(host::Host& host, std::string_view tail);

namespace detail {
extern host::Host* the_host;
}  // namespace detail

// The machine given to start_process.
inline host::Host& platform() { return *detail::the_host; }

[[noreturn]] void terminate();

class String;

// The command tail with its leading blanks and tabs removed.
String command_tail();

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
      : slot_(other.slot_),
        length_(other.length_),
        did_not_fit_(other.did_not_fit_) {
    other.slot_ = other.length_ = 0;
  }
  String& operator=(String&& other) noexcept {
    if (this != &other) {
      release();
      slot_ = other.slot_;
      length_ = other.length_;
      did_not_fit_ = other.did_not_fit_;
      other.slot_ = other.length_ = 0;
    }
    return *this;
  }
  ~String() { release(); }

  std::uint16_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  const std::uint8_t* data() const;
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data()), length_};
  }

  // True for a value that wanted bytes but got no room for even one.
  bool did_not_fit() const { return did_not_fit_; }

 private:
  friend class StringSpace;
  void release() {
    if (length_ != 0) drop();
  }
  void drop();

  // The value's entry in the string space's table of places; entry 0 is
  // the empty value's.
  std::uint16_t slot_ = 0;
  std::uint16_t length_ = 0;
  bool did_not_fit_ = false;
};

// target <- value: an assignment that leaves its target as it was when the
// value found no room at all in the string space.
void assign(String& target, String&& value);

// The bytes of `s` from 1-based position `start`, `count` of them but no
// more than remain; empty when start is 0 or past the end.
String substring(const String& s, std::uint16_t start, std::uint16_t count);

// Same length and the same byte at every position.
bool equal(const String& a, const String& b);

}  // namespace quorvel::runtime
