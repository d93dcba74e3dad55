// The files seam: what a platform's system does for one file and how it
// opens one by name, under the host's read-ahead and routing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace quorvel::host {

// One file as a platform's system reads it.
class SystemFile {
 public:
  struct Piece {
    std::uint16_t error = 0;  // 0, or the code of a failed read
    std::size_t count = 0;    // bytes read; 0 at the end of the data
  };

  virtual ~SystemFile() = default;
  // Reads as many of `count` bytes as the system gives at once.
  // `may_wait` is what may_wait() answered for this read.
  virtual Piece read_piece(std::uint8_t* room, std::size_t count,
                           bool may_wait) = 0;
  // Moves to `offset` from the start of the file; 0 or the error code.
  // Asked only of a file that could seek when it was opened.
  virtual std::uint16_t seek_to(std::int64_t offset) = 0;
  // Once; 0 or the error code. A file dropped without it closes itself.
  virtual std::uint16_t close() = 0;
  // A read may wait for input (a pipe, a terminal, a device): what was
  // written goes out first. Asked once for each read_piece, which is given
  // the answer.
  virtual bool may_wait() { return false; }
  // On a system of descriptors, the one a wait for the file's data
  // watches; -1 elsewhere.
  virtual int descriptor() const { return -1; }
  // A regular file's size now, or -1 for any other file.
  virtual std::int64_t regular_size() { return -1; }
  // Reads as many of `count` bytes at `offset` as the system gives at once,
  // leaving the file position as it is; safe on several threads at once.
  // Asked only of a file whose regular_size() gave a size.
  virtual Piece read_at(std::int64_t /*offset*/, std::uint8_t* /*room*/,
                        std::size_t /*count*/) {
    return {kNoReadAt, 0};
  }
  // read_at's failure where the file has none.
  static constexpr std::uint16_t kNoReadAt = 30;
};

class FileSystem {
 public:
  // Where a file that cannot seek stands: no offset is kept, as it could
  // only grow.
  static constexpr std::int64_t kCannotSeek = -1;

  // The file and where it stands, or the error code.
  struct Opening {
    std::uint16_t error = 0;
    std::unique_ptr<SystemFile> file;
    std::int64_t start = kCannotSeek;
  };
  static Opening refused(std::uint16_t error) { return {error, nullptr}; }

  // Opens an existing file read-only by its whole name, which holds no NUL;
  // a missing file is 2, a missing folder on the way 3. What was written
  // has gone out (opening a FIFO may wait for its writer).
  virtual Opening open(std::string_view name) = 0;

 protected:
  ~FileSystem() = default;
};

}  // namespace quorvel::host
