// Files as POSIX descriptors, opened read-only by their whole name. Before
// each read ahead of one, the sink looks whether standard output's reader
// has gone; a read that may wait (a pipe, FIFO, terminal or device) waits
// there, watching the reader all the while.
#pragma once

#include <string_view>

#include "host/common/file_system.h"
#include "host/posix/posix_sink.h"

namespace quorvel::host {

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(PosixSink& sink) : sink_(sink) {}
  Opening open(std::string_view name) override;

 private:
  PosixSink& sink_;
};

}  // namespace quorvel::host
