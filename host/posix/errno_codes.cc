/*
 * Maps errno values to the DOS error codes the host reports, and picks out the failed writes that
 * its output sink treats specially. Callers pass the errno value in, so the stat call made here
 * cannot change the one being judged. Reads, writes and opens share one test for denied access,
 * each with its own fallback code.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "host/common/allocation.h"
#include "host/common/system_error_codes.h"
#include "host/host.h"

namespace quorvel::host {

namespace {
// 2 when the folder `name` names its file in exists, else 3; 8 when there
// is no memory to ask.
std::uint16_t code_for_missing(std::string_view name) {
  const auto slash = name.rfind('/');
  if (slash == std::string_view::npos) return dos::kFileNotFound;
  // "a/b.txt" gives size 1 and the folder "a"; "/b.txt" has its slash at 0, and size 0 would ask
  // for an empty path, which stat refuses.
  const std::size_t size = slash == 0 ? 1 : slash;  // "/" is the root
  const auto folder = make_array_or_null<char>(size + 1);
  if (!folder) return dos::kNotEnoughMemory;
  std::copy_n(name.begin(), size, folder.get());
  folder[size] = '\0';
  struct stat st {};
  return stat(folder.get(), &st) == 0 && S_ISDIR(st.st_mode)
             ? dos::kFileNotFound
             : dos::kPathNotFound;
}

// 5 for a file the process may not touch, else `otherwise`.
std::uint16_t denied_or(int error_number, std::uint16_t otherwise) {
  const bool denied =
      error_number == EACCES || error_number == EPERM || error_number == EISDIR;
  return denied ? dos::kAccessDenied : otherwise;
}

std::uint16_t dos_code_for_transfer(int error_number, std::uint16_t otherwise) {
  return error_number == EBADF ? dos::kInvalidHandle
                               : denied_or(error_number, otherwise);
}
}  // namespace

std::uint16_t dos_code_for_read(int error_number) {
  return dos_code_for_transfer(error_number, dos::kReadFault);
}

std::uint16_t dos_code_for_write(int error_number) {
  return dos_code_for_transfer(error_number, dos::kWriteFault);
}

std::uint16_t dos_code_for_close(int error_number) {
  return error_number == EBADF ? dos::kInvalidHandle : dos::kGeneralFailure;
}

// True makes PosixSink end the process with exit code 0, so an errno added here ends it without a
// report.
bool reader_gone_for_good(int error_number) {
  return error_number == EPIPE || error_number == ECONNRESET;
}

// PosixSink::write_out asks this before dos_code_for_write and then returns error 0 with 0 bytes
// written.
bool device_is_full(int error_number) {
  // A file grown past the size limit is full too.
  return error_number == ENOSPC || error_number == EDQUOT ||
         error_number == EFBIG;
}

std::uint16_t dos_code_for_open(int error_number, std::string_view name) {
  switch (error_number) {
    // ENOENT is the same for a missing file and a missing folder, so the name's folder has to be
    // looked up.
    case ENOENT:
      return code_for_missing(name);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kNoHandleFree;
    case ENOMEM:
      return dos::kNotEnoughMemory;
    default:
      return denied_or(error_number, dos::kGeneralFailure);
  }
}

}  // namespace quorvel::host
