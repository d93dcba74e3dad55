#include "host/windows/windows_host.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/common/allocation.h"
#include "host/common/system_error_codes.h"
#include "host/host.h"
#include "host/windows/windows_calls.h"

namespace quorvel::host {

namespace {
// A file handle opened for reading.
class WindowsFile final : public SystemFile {
 public:
  explicit WindowsFile(HANDLE file) : file_(file), type_(GetFileType(file)) {}
  ~WindowsFile() override {
    if (file_ != nullptr) windows_calls.close_handle(file_);
  }

  Piece read_piece(std::uint8_t* room, std::size_t count,
                   bool /*may_wait*/) override {
    return read(room, count, nullptr);
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    return windows_calls.set_file_pointer(file_, to, nullptr, FILE_BEGIN)
               ? 0
               : dos::kSeekError;
  }
  std::uint16_t close() override {
    if (windows_calls.close_handle(std::exchange(file_, nullptr))) return 0;
    return dos_code_for_close(GetLastError());
  }

  // A disk file never makes a read wait: what it holds is there, even
  // while it grows. Anything else may, unless data is waiting already.
  bool may_wait() override {
    return type_ != FILE_TYPE_DISK && !data_is_waiting();
  }

  std::int64_t regular_size() override {
    LARGE_INTEGER size{};
    if (type_ != FILE_TYPE_DISK || !GetFileSizeEx(file_, &size)) return -1;
    return size.QuadPart;
  }
  // A read at an offset of its own, on any thread; the position it leaves
  // is never read, as a seek comes after the pieces.
  Piece read_at(std::int64_t offset, std::uint8_t* room,
                std::size_t count) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return read(room, count, &at);
  }

  // Where the file stands, or kCannotSeek.
  std::int64_t position() const {
    LARGE_INTEGER at{};
    if (type_ != FILE_TYPE_DISK ||
        !windows_calls.set_file_pointer(file_, LARGE_INTEGER{}, &at,
                                        FILE_CURRENT)) {
      return FileSystem::kCannotSeek;
    }
    return at.QuadPart;
  }

 private:
  // Reads at most 1 GiB, from the file's position or `at`. A pipe whose
  // writer has closed it has simply ended.
  Piece read(std::uint8_t* room, std::size_t count, OVERLAPPED* at) {
    DWORD n = 0;
    const auto want =
        static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    if (windows_calls.read_file(file_, room, want, &n, at)) return {0, n};
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, 0};
    return {dos_code_for_read(error), 0};
  }

  bool data_is_waiting() const {
    DWORD available = 0;
    return type_ == FILE_TYPE_PIPE &&
           PeekNamedPipe(file_, nullptr, 0, nullptr, &available, nullptr) &&
           available > 0;
  }

  HANDLE file_;
  const DWORD type_;
};
}  // namespace

WideName wide_name_to_open(std::string_view name) {
  const int size = static_cast<int>(name.size());
  // No text, and the call fails: 0 too.
  const int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0);
  WideName wide = make_array_or_null<wchar_t>(static_cast<std::size_t>(n) + 1);
  if (!wide) return nullptr;
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.get(), n);
  wide[static_cast<std::size_t>(n)] = L'\0';
  // Already in a form the system takes as it stands.
  const std::wstring_view given(wide.get(), static_cast<std::size_t>(n));
  if (given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\")) {
    return wide;
  }
  const DWORD room = GetFullPathNameW(wide.get(), 0, nullptr, nullptr);
  if (room == 0) return wide;
  // The full path goes after room for the longest prefix it may need.
  constexpr std::wstring_view kLong = L"\\\\?\\";
  constexpr std::wstring_view kLongUnc = L"\\\\?\\UNC\\";
  WideName full = make_array_or_null<wchar_t>(kLongUnc.size() + room);
  if (!full) return nullptr;
  wchar_t* const path = full.get() + kLongUnc.size();
  const DWORD length = GetFullPathNameW(wide.get(), room, path, nullptr);
  // Ordinary names keep the ordinary rules (trailing dots and blanks, for
  // one); only the long-path form opens a longer one. A failed call gives 0,
  // which keeps the name as given too.
  if (length < MAX_PATH || length >= room) return wide;
  const bool unc = std::wstring_view(path, length).starts_with(L"\\\\");
  const std::wstring_view prefix = unc ? kLongUnc : kLong;
  const std::size_t dropped = unc ? 2 : 0;  // the UNC path's own two
  // The path and its NUL move down to just after the prefix.
  std::memmove(full.get() + prefix.size(), path + dropped,
               (length - dropped + 1) * sizeof(wchar_t));
  std::copy(prefix.begin(), prefix.end(), full.get());
  return full;
}

FileSystem::Opening WindowsFileSystem::open(std::string_view name) {
  const WideName wide = wide_name_to_open(name);
  if (!wide) return refused(dos::kNotEnoughMemory);
  // A folder is refused here with 5 (access denied), Wine's too: it opens
  // only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE file = windows_calls.create_file(
      wide.get(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return refused(dos_code_for_open(GetLastError(), name));
  auto opened = make_or_null<WindowsFile>(file);
  if (!opened) {
    windows_calls.close_handle(file);
    return refused(dos::kNotEnoughMemory);
  }
  const std::int64_t at = opened->position();
  return {0, std::move(opened), at};
}

WindowsSeams::WindowsSeams() : sink(GetStdHandle(STD_OUTPUT_HANDLE)) {
  // The host writes through the system, but anything the C run-time writes
  // goes out as it is too: no CR is put before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

unsigned WindowsWorkers::count() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  return static_cast<unsigned>(__builtin_popcountll(process));
}

}  // namespace quorvel::host
