#include "runtime/process_frame.h"

#include "runtime/console_output.h"
#include "runtime/string_space.h"
#include "runtime/text_file_input.h"

#include <cstdlib>
#include <string>

namespace quorvel::runtime {

std::uint16_t ErrorStatus = 0;

namespace {
host::Host* the_host = nullptr;
// The text typed after the program's name, as the process was given it.
std::string the_tail;
constexpr std::uint8_t kExitCode = 0;
}  // namespace

void raise_error(std::uint16_t number) {
  if (ErrorStatus == 0) ErrorStatus = number;
}

void clear_error() { ErrorStatus = 0; }

void start_process(host::Host& host, std::string_view tail) {
  the_host = &host;
  the_tail.assign(tail);
  ErrorStatus = 0;
  CurrentHandle = host::kStandardOutput;
  ChannelTable.fill(0);
  string_space().reset();
}

host::Host& platform() { return *the_host; }

void terminate() {
  the_host->end_process(kExitCode);
  std::abort();  // a host whose end_process came back
}

String command_tail() {
  std::string_view rest = the_tail;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
    rest.remove_prefix(1);
  }
  return String(rest);
}

}  // namespace quorvel::runtime
