// The process frame: start-up and end of the process, the command tail, the
// process-wide error status, and the string space every String lives in.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "host/host.h"
#include "runtime/string_space.h"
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
// `host` the machine the run-time works on. `tail` is the text typed after
// the program's name.
void start_process(host::Host& host, std::string_view tail);

namespace detail {
extern host::Host* the_host;
}  // namespace detail

// The machine given to start_process.
inline host::Host& platform() { return *detail::the_host; }

[[noreturn]] void terminate();

// The command tail with its leading blanks and tabs removed.
String command_tail();

// These run for every record, so they are inline.

// target <- value: an assignment that leaves its target as it was when the
// value found no room at all in the string space.
inline void assign(String& target, String&& value) {
  if (!value.did_not_fit()) target = std::move(value);
}

// The bytes of `s` from 1-based position `start`, `count` of them but no
// more than remain; empty when start is 0 or past the end.
inline String substring(const String& s, std::uint16_t start,
                        std::uint16_t count) {
  String result;
  if (start == 0 || start > s.length()) return result;
  const std::uint16_t left = static_cast<std::uint16_t>(s.length() - start + 1);
  const std::uint16_t wanted = count < left ? count : left;
  // Placing the new value may compact the space, so s is read afterwards.
  string_space().place(result, wanted,
                       [&s, start](std::uint8_t* to, std::uint16_t length) {
                         host::copy_bytes(to, s.data() + start - 1, length);
                       });
  return result;
}

// Same length and the same byte at every position.
inline bool equal(const String& a, const String& b) {
  return a.length() == b.length() &&
         host::same_bytes(a.data(), b.data(), a.length());
}

}  // namespace quorvel::runtime
