// The files a host has open for reading, each read ahead in large pieces
// into a buffer of its own: the line reader's looks, chunks and short moves
// back cost no system call each, and moves back work on input that cannot
// seek too (pipes, terminals, the console). The file read last is shown in
// the host's input window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/common/file_system.h"
#include "host/host.h"

namespace quorvel::host {

class Output;

class ReadAhead {
 public:
  static constexpr std::size_t kMostOpen = 16;
  // Files get the numbers the old platform gave them, after its five
  // standard handles, so that no file is ever standard output or error.
  static constexpr Handle kFirstHandle = 5;
  // Bytes kept from the piece before, so that moves back can reach them.
  static constexpr std::size_t kHistory = 4 * 1024;
  static constexpr std::int64_t kCannotSeek = FileSystem::kCannotSeek;
  // The output's look for a gone reader comes before every read that may
  // wait and every 16th other (1 MiB of a file in 64 KiB pieces).
  static constexpr int kReadsPerLook = 16;
  // Short of memory for its whole piece, a file is read ahead in half of
  // it, a quarter, and so on down to this many bytes, DOS's own piece.
  static constexpr std::size_t kLeastPiece = 512;

  // `output` is written out before a read that may wait, and before every
  // read when `output_shown` (a display shows it, and should keep up with a
  // long scan however rarely it changes).
  ReadAhead(InputWindow& window, std::size_t piece_size, Output& output,
            bool output_shown)
      : window_(window),
        piece_size_(piece_size),
        output_(output),
        output_shown_(output_shown) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool full() const { return free_slot() == kMostOpen; }
  // Takes `file`, which stands at `start`, and gives its handle;
  // kInvalidHandle, the file dropped, without memory for its buffer at
  // the least piece. Not when full().
  Handle add(std::unique_ptr<SystemFile> file, std::int64_t start);
  bool holds(Handle handle) const { return find(handle) != nullptr; }

  // What the window could not serve: reads past the bytes at hand give what
  // is left of them or else read the next piece; moves outside them seek
  // where the file can.
  Transfer read(Handle handle, std::uint8_t* dest, std::uint16_t count);
  std::uint16_t move_from_current(Handle handle, std::int32_t offset);
  std::uint16_t close(Handle handle);

  // The file position reads and moves have reached, or -1 for a handle not
  // open or a file that cannot seek.
  std::int64_t position(Handle handle) const;
  // The piece `handle` is read ahead in, or 0 for a handle not open.
  std::size_t piece(Handle handle) const {
    const File* const file = find(handle);
    return file == nullptr ? 0 : file->piece;
  }
  // The system's file open on `handle`, or null.
  SystemFile* system_file(Handle handle) const {
    const File* const file = find(handle);
    return file != nullptr ? file->system.get() : nullptr;
  }
  // Moves the file position to `offset`, with nothing at hand; 0 or the
  // seek's error. Not for a file that cannot seek.
  std::uint16_t seek_to(Handle handle, std::int64_t offset);

 private:
  struct File {
    std::unique_ptr<SystemFile> system;
    std::unique_ptr<std::uint8_t[]> bytes;  // kHistory + piece
    std::size_t piece = 0;  // the most one read of the file reads
    // The next byte to deliver, while the window does not show the file:
    // the window holds the position of the file it shows.
    std::size_t next = 0;
    std::size_t end = 0;     // bytes at hand
    std::int64_t start = 0;  // file offset of bytes[0], or kCannotSeek
    Handle handle = kInvalidHandle;
  };

  std::size_t free_slot() const {
    for (std::size_t i = 0; i < kMostOpen; ++i) {
      if (!files_[i]) return i;
    }
    return kMostOpen;
  }
  File* find(Handle handle) const {
    const std::size_t slot = handle - std::size_t{kFirstHandle};
    if (handle < kFirstHandle || slot >= kMostOpen) return nullptr;
    return files_[slot].get();
  }
  // The file open on `handle`, or null; the window is closed, its file
  // keeping the window's position.
  File* take_from_window(Handle handle) {
    if (windowed_ != nullptr) windowed_->next = shown_next(*windowed_);
    window_.close();
    windowed_ = nullptr;
    return find(handle);
  }
  // The position of `file`, which the window shows.
  std::size_t shown_next(const File& file) const {
    return static_cast<std::size_t>(window_.next() - file.bytes.get());
  }
  void show(File& file) {
    window_.open(file.handle, file.bytes.get(), file.bytes.get() + file.next,
                 file.bytes.get() + file.end);
    windowed_ = &file;
  }
  // Reads the next piece after all but the last kHistory bytes at hand.
  std::uint16_t fill(File& file);

  InputWindow& window_;
  const std::size_t piece_size_;
  Output& output_;
  const bool output_shown_;
  std::array<std::unique_ptr<File>, kMostOpen> files_;
  File* windowed_ = nullptr;  // the file the window shows
  int reads_unlooked_ = 0;
};

}  // namespace quorvel::host
