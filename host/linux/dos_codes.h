// How Linux's errno values map onto the error codes the host reports.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::host {

std::uint16_t dos_code_for_read(int error_number);
std::uint16_t dos_code_for_write(int error_number);
// For a failed open of `name`: a missing file is 2, a missing folder on the
// way to it 3, the system out of memory 8.
std::uint16_t dos_code_for_open(int error_number, std::string_view name);

}  // namespace quorvel::host
