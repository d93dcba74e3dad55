// The program's entry. Each platform's start-up calls it once, with its
// host and the text typed after the program's name (kept alive until the
// process ends); it does not return.
#pragma once

#include <string_view>

#include "host/host.h"

namespace quorvel {

[[noreturn]] void run_program(host::Host& host, std::string_view command_tail);

}  // namespace quorvel
