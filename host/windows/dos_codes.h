// How the system's error numbers become the codes the host reports.
// Windows kept the old platform's numbering for the failures it shares
// with it (2 missing file, 3 missing folder, 4 no handle, 5 access denied,
// 6 bad handle, ...), so those numbers pass through unchanged.
#pragma once

#include <cstdint>

namespace quorvel::host {

// `error` is a number from GetLastError.
std::uint16_t dos_code_for_open(unsigned long error);
std::uint16_t dos_code_for_read(unsigned long error);
std::uint16_t dos_code_for_write(unsigned long error);
std::uint16_t dos_code_for_close(unsigned long error);

// True when a write failed because its reader went away (a closed pipe).
bool reader_went_away(unsigned long error);
// True when a write failed because the disk is full.
bool device_is_full(unsigned long error);

}  // namespace quorvel::host
