// The fixed 32,768-byte space that holds every String, and the borrowing of
// its free room by the line reader. Internal to the run-time library.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/process_frame.h"

namespace quorvel::runtime {

class StringSpace {
 public:
  static constexpr std::uint32_t kSize = 32768;
  // The bytes in front of each value that is not empty.
  static constexpr std::uint32_t kOverhead = 2;

  // Forgets every value: the strings still alive become empty.
  void reset();

  // Places a new value of up to `wanted` bytes for `owner`, which must be
  // empty and unplaced, and returns where its bytes go. When the space is
  // short, the value is cut to the room left and 14 is recorded; with no
  // room for one byte it stays empty and is marked as not fitting.
  std::uint8_t* place(String& owner, std::uint16_t wanted);

  // Takes back the room of values no longer in use and returns the room
  // that is then free, all in one piece above the live values.
  std::uint32_t reclaim();
  std::uint8_t* free_room() { return bytes_.data() + top_; }

  // Makes the first `length` bytes of the free room (past its 2-byte head)
  // the value of `owner`.
  void adopt(String& owner, std::uint16_t length);

  void unlink(String& value);
  void replace(String& old_node, String& new_node);

  const std::uint8_t* at(std::uint16_t offset) const {
    return bytes_.data() + offset;
  }
  std::uint32_t used() const { return live_; }

 private:
  void link_at_top(String& owner, std::uint16_t length);

  std::array<std::uint8_t, kSize> bytes_{};
  std::uint32_t top_ = 0;   // first byte above every placed value
  std::uint32_t live_ = 0;  // bytes taken by live values, heads included
  String* first_ = nullptr;  // live values in address order
  String* last_ = nullptr;
};

StringSpace& string_space();

}  // namespace quorvel::runtime
