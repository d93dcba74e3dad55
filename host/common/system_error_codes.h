// How the system's error numbers become the DOS codes a host reports, and
// the two failures of a write the output treats apart: errno's in
// host/posix/errno_codes.cc, GetLastError's in
// host/windows/last_error_codes.cc.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::host {

#if defined(_WIN32)
using SystemError = unsigned long;
#else
using SystemError = int;
#endif

// For a failed open of `name`: a missing file is 2, a missing folder on the
// way to it 3.
std::uint16_t dos_code_for_open(SystemError error, std::string_view name);
std::uint16_t dos_code_for_read(SystemError error);
std::uint16_t dos_code_for_write(SystemError error);
std::uint16_t dos_code_for_close(SystemError error);

// The reader of a write has gone for good: a closed pipe, a reset
// connection.
bool reader_gone_for_good(SystemError error);
// The device written to is full.
bool device_is_full(SystemError error);

}  // namespace quorvel::host
