// Whether a pipe's other end has gone, asked of the system without writing
// a byte: the state of the pipe's local end, as the native file query
// gives it (a named pipe's, which Windows's anonymous pipes are too).
#pragma once

namespace quorvel::host {

enum class PipeEnd {
  kThere,    // the other end still holds the pipe
  kGone,     // the other end has closed it: the pipe is closing
  kUnknown,  // the query cannot tell (not such a pipe, or refused)
};

// `pipe` is a handle of the pipe's local end.
PipeEnd other_end_of(void* pipe);

}  // namespace quorvel::host
