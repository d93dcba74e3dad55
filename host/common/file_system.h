// The files seam: what a platform's system does for one file (SystemFile)
// and how it opens one by name (FileSystem). The host's read-ahead and its
// routing are written once over it (host/common/system_host.h).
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
  // Reads up to `count` bytes into `room`: as many as the system gives at
  // once, which may be fewer.
  virtual Piece read_piece(std::uint8_t* room, std::size_t count) = 0;
  // Moves to `offset` from the start of the file; 0 or the error code.
  // Asked only of a file that could seek when it was opened.
  virtual std::uint16_t seek_to(std::int64_t offset) = 0;
  // Closes the file, once; 0 or the error code. A file that is dropped
  // without it closes itself.
  virtual std::uint16_t close() = 0;
  // True when a read may wait for input (a pipe, a terminal, a device):
  // what was written then goes out first.
  virtual bool may_wait() const { return false; }
};

class FileSystem {
 public:
  // Where a file that cannot seek stands: no offset is kept, as it could
  // only grow.
  static constexpr std::int64_t kCannotSeek = -1;

  // The file and where it stands (kCannotSeek when it cannot seek), or the
  // error code.
  struct Opening {
    std::uint16_t error = 0;
    std::unique_ptr<SystemFile> file;
    std::int64_t start = kCannotSeek;
  };
  static Opening refused(std::uint16_t error) { return {error, nullptr}; }

  // Opens an existing file read-only, by its whole name, which holds no
  // NUL byte; a missing file is 2, a missing folder on the way to it 3.
  // Everything written so far has gone out (opening a FIFO may wait for
  // its writer).
  virtual Opening open(std::string_view name) = 0;

 protected:
  ~FileSystem() = default;
};

}  // namespace quorvel::host
