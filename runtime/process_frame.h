// The process frame: start-up and end of the process, the command tail and
// the process-wide error status. Start-up also empties the string space
// every String lives in, which is runtime/string_value.h's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "runtime/string_value.h"

namespace quorvel::runtime {

inline constexpr std::uint16_t kChannelCount = 15;

// Everything the run-time keeps for the whole process, at its start value.
// start_process sets it all at once, so no run leaves anything behind for
// the next one.
struct ProcessState {
  // The platform the run-time works on, and the text typed after the
  // program's name, where the platform's start-up keeps it.
  host::Host* host = nullptr;
  std::string_view tail;
  // 0 while no failure has been recorded since the last clear, otherwise
  // the number of that failure (1 to 255).
  std::uint16_t ErrorStatus = 0;
  // The handle console output writes to; standard output (1) except while
  // a line is being read from a channel.
  host::Handle CurrentHandle = host::kStandardOutput;
  // The handle open on each channel 1 to 15 (entry n - 1), or 0 when closed.
  std::array<host::Handle, kChannelCount> ChannelTable{};
  // The channels whose data has ended (text_file_input.h).
  std::array<bool, kChannelCount> ended{};
  // The handle whose line the last read_line left unread (text_file_input.h).
  host::Handle left_unread = host::kInvalidHandle;
};

namespace detail {
inline constinit ProcessState process;
}  // namespace detail

// The names the run-time uses for the pieces of the process state.
inline constexpr std::uint16_t& ErrorStatus = detail::process.ErrorStatus;

inline constexpr std::uint16_t kErrorStringSpaceFull = 14;

// Records `number` unless an earlier number is still recorded.
inline void raise_error(std::uint16_t number) {
  if (ErrorStatus == 0) ErrorStatus = number;
}
inline void clear_error() { ErrorStatus = 0; }

// Puts every piece of process-wide state at its start value, empties the
// string space, and makes `host` the platform the run-time works on.
// `tail` is the text typed after the program's name; its bytes stay where
// they are, and are read afresh at every command_tail.
void start_process(host::Host& host, std::string_view tail);

// The platform given to start_process: the host of the machine the
// program runs on, or of the tests.
inline host::Host& platform() { return *detail::process.host; }

[[noreturn]] void terminate();

// The command tail with its leading blanks and tabs removed.
String command_tail();

}  // namespace quorvel::runtime
