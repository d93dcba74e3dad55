// The files a host has open for reading, each read ahead in large pieces
// into a buffer of its own: the line reader's one-byte looks, its chunks
// and its short moves back then cost no system call each, and moves back
// work on input that cannot seek too (pipes, terminals, the console). The
// file read last is shown in the host's input window, so that reads and
// moves within its bytes are served inline (host/host.h). A platform gives
// only what its system does for one file: a SystemFile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/host.h"

namespace quorvel::host {

// One file as a platform's system reads it.
class SystemFile {
 public:
  struct Piece {
    std::uint16_t error = 0;  // 0, or the code of a failed read
    std::size_t count = 0;    // bytes read; 0 at the end of the data
  };

  virtual ~SystemFile() = default;
  // Reads up to `count` bytes into `room`: as many as the system gives at
  // once, which may be fewer.
  virtual Piece read_piece(std::uint8_t* room, std::size_t count) = 0;
  // Moves to `offset` from the start of the file; 0 or the error code.
  // Asked only of a file that could seek when it was added.
  virtual std::uint16_t seek_to(std::int64_t offset) = 0;
  // Closes the file, once; 0 or the error code. A file that is dropped
  // without it closes itself.
  virtual std::uint16_t close() = 0;
};

class ReadAhead {
 public:
  static constexpr std::size_t kMostOpen = 16;
  // Files get the numbers the old platform gave them, after its five
  // standard handles, so that no file is ever standard output or error.
  static constexpr Handle kFirstHandle = 5;
  // Bytes kept from the piece before, so that moves back can reach them.
  static constexpr std::size_t kHistory = 4 * 1024;
  // Where a file that cannot seek stands: no offset is kept, as it could
  // only grow.
  static constexpr std::int64_t kCannotSeek = -1;

  // Pieces of `piece_size` bytes; `window` is the host's input window.
  ReadAhead(InputWindow& window, std::size_t piece_size)
      : window_(window), piece_size_(piece_size) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool full() const { return free_slot() == kMostOpen; }
  // Takes `file`, which stands at offset `start` (kCannotSeek when it
  // cannot seek), and gives the handle it is known by; kInvalidHandle, the
  // file dropped, when there is no memory for its buffer. Not when full().
  Handle add(std::unique_ptr<SystemFile> file, std::int64_t start);
  bool holds(Handle handle) const { return find(handle) != nullptr; }

  // What the window could not serve: reads past the bytes at hand, which
  // give what is left of them or else read the next piece, and moves
  // outside them, which seek where the file can.
  Transfer read(Handle handle, std::uint8_t* dest, std::uint16_t count);
  std::uint16_t move_from_current(Handle handle, std::int32_t offset);
  std::uint16_t close(Handle handle);

  // The file position the program's reads and moves have reached, or -1
  // for a handle that is not open or a file that cannot seek.
  std::int64_t position(Handle handle);

 private:
  struct File {
    std::unique_ptr<SystemFile> system;
    std::unique_ptr<std::uint8_t[]> bytes;  // kHistory + piece_size_
    std::size_t next = 0;                   // next byte to deliver
    std::size_t end = 0;                    // bytes at hand
    std::int64_t start = 0;  // file offset of bytes[0], or kCannotSeek
    Handle handle = kInvalidHandle;
  };

  std::size_t free_slot() const;
  File* find(Handle handle) const;
  // The file open on `handle`, with the position the window left taken
  // back, or null; the window is closed.
  File* take_from_window(Handle handle);
  void show(const File& file) {
    window_.open(file.handle, file.bytes.get(), file.bytes.get() + file.next,
                 file.bytes.get() + file.end);
  }
  // Reads the next piece after all but the last kHistory bytes at hand.
  std::uint16_t fill(File& file);

  InputWindow& window_;
  const std::size_t piece_size_;
  std::array<std::unique_ptr<File>, kMostOpen> files_;
  File* windowed_ = nullptr;  // the file the window shows
};

}  // namespace quorvel::host
