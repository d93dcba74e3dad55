// The process frame: start-up and end of the process, the command tail and
// the process-wide error status. Start-up also empties the string space
// every String lives in, which is runtime/string_value.h's.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "runtime/string_value.h"

namespace quorvel::runtime {

// 0 while no failure has been recorded since the last clear, otherwise the
// number of that failure (1 to 255).
extern std::uint16_t ErrorStatus;

inline constexpr std::uint16_t kErrorStringSpaceFull = 14;

// Records `number` unless an earlier number is still recorded.
inline void raise_error(std::uint16_t number) {
  if (ErrorStatus == 0) ErrorStatus = number;
}
inline void clear_error() { ErrorStatus = 0; }

// Puts every piece of process-wide state at its start value and makes
// `host` the platform the run-time works on. `tail` is the text typed after
// the program's name; its bytes stay where they are, and are read afresh at
// every command_tail.
void start_process(host::Host& host, std::string_view tail);

namespace detail {
extern host::Host* the_host;
}  // namespace detail

// The platform given to start_process: the host of the machine the
// program runs on, or of the tests.
inline host::Host& platform() { return *detail::the_host; }

[[noreturn]] void terminate();

// The command tail with its leading blanks and tabs removed.
String command_tail();

}  // namespace quorvel::runtime
