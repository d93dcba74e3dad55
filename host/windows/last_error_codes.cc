#include <windows.h>

#include "host/common/system_error_codes.h"
#include "host/host.h"

namespace quorvel::host {

// Windows kept the old platform's numbering for the failures it shares with
// it (2 missing file, 3 missing folder, 4 no handle, 5 access denied, 6 bad
// handle, ...), so those numbers pass through unchanged.
namespace {
// The old platform's codes end here; later numbers are Windows's own.
constexpr unsigned long kLastOldCode = 88;

std::uint16_t code_or(unsigned long error, std::uint16_t otherwise) {
  return error >= 1 && error <= kLastOldCode ? static_cast<std::uint16_t>(error)
                                             : otherwise;
}
}  // namespace

std::uint16_t dos_code_for_open(unsigned long error,
                                std::string_view /*name*/) {
  switch (error) {
    // A name the system cannot take is a path that is not there, as a
    // name too long or through a file is on Linux.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:
      return dos::kPathNotFound;
    default:
      return code_or(error, dos::kGeneralFailure);
  }
}

std::uint16_t dos_code_for_read(unsigned long error) {
  return code_or(error, dos::kReadFault);
}

std::uint16_t dos_code_for_write(unsigned long error) {
  return code_or(error, dos::kWriteFault);
}

std::uint16_t dos_code_for_close(unsigned long error) {
  return code_or(error, dos::kGeneralFailure);
}

bool reader_gone_for_good(unsigned long error) {
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

bool device_is_full(unsigned long error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

}  // namespace quorvel::host
