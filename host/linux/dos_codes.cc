/*
 * Turns the errno of a failed system call into the old platform's error code. Reads and writes
 * share one table and differ only in its fallback; opens have their own, which for ENOENT also
 * asks the file system about the folder.
 */
#include "host/linux/dos_codes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "host/common/allocation.h"
#include "host/host.h"

namespace quorvel::host {

namespace {
// 2 when the folder `name` names its file in exists, else 3; 8 when there
// is no memory to ask.
std::uint16_t code_for_missing(std::string_view name) {
  const auto slash = name.rfind('/');
  // A bare name lies in the current folder, which is taken to exist.
  if (slash == std::string_view::npos) return dos::kFileNotFound;
  // "/a.txt" gives 1 and asks about "/"; "sub/a.txt" gives 3 and asks about "sub".
  const std::size_t size = slash == 0 ? 1 : slash;  // "/" is the root
  // stat needs a closing NUL, which a string_view does not promise.
  const auto folder = make_array_or_null<char>(size + 1);
  if (!folder) return dos::kNotEnoughMemory;
  std::copy_n(name.begin(), size, folder.get());
  folder[size] = '\0';
  struct stat st {};
  return stat(folder.get(), &st) == 0 && S_ISDIR(st.st_mode)
             ? dos::kFileNotFound
             : dos::kPathNotFound;
}

// EIO, for example, falls to `otherwise`: 30 for a read, 29 for a write.
std::uint16_t dos_code_for_transfer(int error_number, std::uint16_t otherwise) {
  switch (error_number) {
    case EBADF:
      return dos::kInvalidHandle;
    case EACCES:
    case EPERM:
    case EISDIR:
      return dos::kAccessDenied;
    default:
      return otherwise;
  }
}
}  // namespace

std::uint16_t dos_code_for_read(int error_number) {
  return dos_code_for_transfer(error_number, dos::kReadFault);
}

std::uint16_t dos_code_for_write(int error_number) {
  return dos_code_for_transfer(error_number, dos::kWriteFault);
}

std::uint16_t dos_code_for_open(int error_number, std::string_view name) {
  switch (error_number) {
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
    case EACCES:
    case EPERM:
    case EISDIR:
      return dos::kAccessDenied;
    default:
      return dos::kGeneralFailure;
  }
}

}  // namespace quorvel::host
