#include "runtime/process_frame.h"

#include "runtime/console_output.h"
#include "runtime/string_value.h"
#include "runtime/text_file_input.h"

namespace quorvel::runtime {

std::uint16_t ErrorStatus = 0;

host::Host* detail::the_host = nullptr;

namespace {
// The text typed after the program's name, as the platform's start-up
// keeps it.
std::string_view the_tail;
constexpr std::uint8_t kExitCode = 0;
}  // namespace

void start_process(host::Host& host, std::string_view tail) {
  detail::the_host = &host;
  the_tail = tail;
  ErrorStatus = 0;
  CurrentHandle = host::kStandardOutput;
  ChannelTable.fill(0);
  detail::left_unread = host::kInvalidHandle;
  string_space().reset();
}

void terminate() {
  detail::the_host->end_process(kExitCode);
  __builtin_trap();  // a host whose end_process came back
}

String command_tail() {
  std::string_view rest = the_tail;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
    rest.remove_prefix(1);
  }
  return String(rest);
}

}  // namespace quorvel::runtime
