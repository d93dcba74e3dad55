#include "runtime/process_frame.h"

#include "runtime/string_value.h"

namespace quorvel::runtime {

namespace {
constexpr std::uint8_t kExitCode = 0;
}  // namespace

void start_process(host::Host& host, std::string_view tail) {
  detail::process = ProcessState{.host = &host, .tail = tail};
  // The space's 32 KiB stay out of the state: a copy of them would not fit
  // on a small stack.
  string_space().reset();
}

void terminate() {
  platform().end_process(kExitCode);
  __builtin_trap();  // a host whose end_process came back
}

String command_tail() {
  std::string_view rest = detail::process.tail;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
    rest.remove_prefix(1);
  }
  return String(rest);
}

}  // namespace quorvel::runtime
