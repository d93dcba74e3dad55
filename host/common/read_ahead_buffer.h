// What a host keeps of a file it reads ahead in large pieces, whatever the
// system it reads from: the last piece and a little of the one before, so
// that the one-byte reads and short moves back of the line reader cost no
// system call each, and moves back work on input that cannot seek (pipes,
// terminals, the console). The host's file reads the pieces in and seeks;
// the position the buffer gives is always the one the reads and moves
// left.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/host.h"

namespace quorvel::host {

class ReadAheadBuffer {
 public:
  static constexpr std::size_t kReadSize = 64 * 1024;
  // Bytes kept from the previous piece, so moves back can reach them.
  static constexpr std::size_t kHistory = 4 * 1024;

  // For a file that cannot seek: no file offset is kept, as it could only
  // grow.
  static constexpr std::int64_t kNoOffset = -1;

  // `start` is the file offset of the first byte the buffer will hold, or
  // kNoOffset.
  explicit ReadAheadBuffer(std::int64_t start)
      : bytes_(new std::uint8_t[kHistory + kReadSize]), start_(start) {}

  // True when a read needs a new piece first.
  bool used_up() const { return next_ == end_; }
  // Reads from the bytes at hand: at most `count`, and none at the end of
  // the data.
  Transfer read(std::uint8_t* dest, std::uint16_t count) {
    const std::size_t n = std::min<std::size_t>(count, end_ - next_);
    copy_bytes(dest, bytes_.get() + next_, n);
    next_ += n;
    return {0, static_cast<std::uint16_t>(n)};
  }
  // Moves by `offset` if that stays within the bytes at hand.
  bool move_within(std::int32_t offset) {
    const auto target = static_cast<std::int64_t>(next_) + offset;
    if (target < 0 || static_cast<std::size_t>(target) > end_) return false;
    next_ = static_cast<std::size_t>(target);
    return true;
  }
  // The file offset `offset` bytes from the position; kNoOffset where none
  // is kept.
  std::int64_t file_offset(std::int32_t offset) const {
    if (start_ == kNoOffset) return kNoOffset;
    return start_ + static_cast<std::int64_t>(next_) + offset;
  }

  // Room for the next piece, kReadSize bytes: all but the last kHistory
  // bytes at hand are dropped first. The file reads into it and says how
  // much came with piece_read.
  std::uint8_t* room_for_piece() {
    if (end_ > kHistory) {
      const std::size_t drop = end_ - kHistory;
      std::memmove(bytes_.get(), bytes_.get() + drop, kHistory);
      if (start_ != kNoOffset) start_ += static_cast<std::int64_t>(drop);
      next_ -= drop;
      end_ = kHistory;
    }
    return bytes_.get() + end_;
  }
  void piece_read(std::size_t count) { end_ += count; }
  // The file was moved to `offset`: nothing is at hand.
  void restart_at(std::int64_t offset) {
    start_ = offset;
    next_ = end_ = 0;
  }

  // Opens `window` on the bytes at hand for the file known as `handle`,
  // and takes back the position the window's reads and moves have left
  // when it is closed.
  void show_in(InputWindow& window, Handle handle) const {
    window.open(handle, bytes_.get(), bytes_.get() + next_,
                bytes_.get() + end_);
  }
  void take_position_from(InputWindow& window) {
    if (const std::uint8_t* at = window.close()) {
      next_ = static_cast<std::size_t>(at - bytes_.get());
    }
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t next_ = 0;    // next byte to deliver
  std::size_t end_ = 0;     // bytes at hand
  std::int64_t start_ = 0;  // file offset of bytes_[0]
};

// The reads and moves a host's read-ahead file serves from its buffer, the
// same on every system. `File` derives from it and gives `fill()`, which
// reads the next piece into buffer_ (0 or the error code), and
// `seek_to(offset)`, which moves the file outside the bytes at hand.
template <typename File>
class ReadAheadFileBase {
 public:
  // The handle the program knows the file by.
  Handle number() const { return number_; }

  Transfer read(std::uint8_t* dest, std::uint16_t count) {
    if (buffer_.used_up()) {
      if (const std::uint16_t error = self().fill()) return {error, 0};
    }
    return buffer_.read(dest, count);
  }
  std::uint16_t move_from_current(std::int32_t offset) {
    if (buffer_.move_within(offset)) return 0;
    return self().seek_to(buffer_.file_offset(offset));
  }
  void show_in(InputWindow& window) const { buffer_.show_in(window, number_); }
  void take_position_from(InputWindow& window) {
    buffer_.take_position_from(window);
  }

 protected:
  // `start` as for ReadAheadBuffer.
  ReadAheadFileBase(Handle number, std::int64_t start)
      : buffer_(start), number_(number) {}

  ReadAheadBuffer buffer_;

 private:
  File& self() { return static_cast<File&>(*this); }

  Handle number_;
};

}  // namespace quorvel::host
