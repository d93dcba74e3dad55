// A large regular file's scan shared among threads: the file is cut into
// pieces of equal size, workers read and scan them as far ahead as the
// memory budget lets them, and the thread that called writes their output
// out in file order, up to the first piece the data ends in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/common/file_system.h"
#include "host/common/output.h"
#include "host/host.h"

namespace quorvel::host {

class Workers {
 public:
  struct Limits {
    std::size_t piece = 1024 * 1024;
    // A worker reads and scans its piece this much at a time, into a
    // buffer of its own that stays in its cache from the read to the scan.
    std::size_t part = 128 * 1024;
    // Smaller files are scanned line by line: the threads would cost more
    // than they bring.
    std::int64_t least = 4 * 1024 * 1024;
    // The workers' buffers and the pieces' output buffers, all together:
    // workers wait for a free one.
    std::size_t budget = 128 * 1024 * 1024;
  };

  // The threads the process may run at once (the cores it may use).
  virtual unsigned count() = 0;
  virtual Limits limits() const { return {}; }

  // Scans the lines of `file` from `start` (a line's start) up to `size`,
  // writing their output to `output` in order; gives where the line-by-
  // line scan goes on, or -1 when nothing was done because the threads or
  // the memory were refused.
  // (Called through the table, so that a host with no threads links none.)
  virtual std::int64_t run(SystemFile& file, std::int64_t start,
                           std::int64_t size, const PieceScanner& scanner,
                           Output& output);

 protected:
  ~Workers() = default;

  // Around the start of the workers, so that each begins with the ending
  // signals blocked and they reach the writer alone.
  virtual void block_endings() {}
  virtual void unblock_endings() {}
};

}  // namespace quorvel::host
