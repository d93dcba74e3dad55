// The working state of one read_line: a buffer borrowed from the free
// string space, filled in chunks from the handle and consumed a byte at a
// time. Internal to the run-time library.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "runtime/string_space.h"

namespace quorvel::runtime {

class LineReader {
 public:
  static constexpr std::uint32_t kMostPerRead = 256;

  // Borrows `capacity` bytes of the free string space. Room is taken back
  // from values no longer in use only once the line needs it.
  LineReader(host::Host& machine, host::Handle handle, StringSpace& space,
             std::uint32_t capacity);

  // Consumes and gives the next byte. Fails, with the cause recorded, at
  // the end of the data, before a ^Z (which stays unread) or when a read
  // fails.
  bool take_byte(std::uint8_t& byte) {
    if (taken_ == filled_ && !fill()) return false;
    if (area_[taken_] == kEndOfFileMark) return end_of_data();
    byte = area_[taken_++];
    return true;
  }
  // Makes the last byte taken unread again.
  void put_back() { --taken_; }

  // Consumes the unread bytes up to, not including, the next CR or ^Z.
  void take_plain_bytes();

  // Moves the file position back over the bytes read but not taken.
  void give_back_unread();

  // True once the buffer is full and bytes pass through the spill area.
  bool spilled() const { return spilled_; }
  // True when the line did not fit into a buffer smaller than a chunk: then
  // every byte read is unread again, and none is consumed.
  bool left_unread() const { return left_unread_; }
  std::uint32_t taken() const { return taken_; }

 private:
  static constexpr std::uint8_t kCR = 0x0D;
  static constexpr std::uint8_t kEndOfFileMark = 0x1A;
  bool fill();
  bool end_of_data();

  host::Host& machine_;
  const host::Handle handle_;
  StringSpace& space_;
  const std::uint32_t capacity_;
  std::uint8_t* area_;  // the buffer, or the spill area once it is full
  std::uint32_t room_;  // of area_; below capacity_ until room is reclaimed
  std::uint32_t chunk_;
  bool spilled_ = false;
  bool left_unread_ = false;
  std::uint32_t filled_ = 0;
  std::uint32_t taken_ = 0;
};

}  // namespace quorvel::runtime
