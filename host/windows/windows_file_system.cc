#include "host/windows/windows_host.h"

#include <windows.h>

#include "host/common/system_error_codes.h"
#include "host/host.h"

namespace quorvel::host {

namespace {
bool starts_with(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A file handle opened for reading.
class WindowsFile final : public SystemFile {
 public:
  explicit WindowsFile(HANDLE file)
      : file_(file),
        disk_(GetFileType(file) == FILE_TYPE_DISK),
        pipe_(GetFileType(file) == FILE_TYPE_PIPE) {}
  ~WindowsFile() override {
    if (file_ != nullptr) CloseHandle(file_);
  }

  Piece read_piece(std::uint8_t* room, std::size_t count) override {
    DWORD n = 0;
    if (ReadFile(file_, room, static_cast<DWORD>(count), &n, nullptr)) {
      return {0, n};
    }
    const DWORD error = GetLastError();
    // A pipe whose writer has closed it has simply ended.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, 0};
    return {dos_code_for_read(error), 0};
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) {
      return dos::kSeekError;
    }
    return 0;
  }
  std::uint16_t close() override {
    HANDLE const file = file_;
    file_ = nullptr;
    if (CloseHandle(file)) return 0;
    return dos_code_for_close(GetLastError());
  }

  // A disk file never makes a read wait: what it holds is there, even
  // while it grows. Anything else may, unless data is waiting already.
  bool may_wait() const override { return !disk_ && !data_is_waiting(); }

  // Where the file stands, or kCannotSeek.
  std::int64_t position() const {
    LARGE_INTEGER at{};
    if (!disk_ ||
        !SetFilePointerEx(file_, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
      return FileSystem::kCannotSeek;
    }
    return at.QuadPart;
  }

 private:
  bool data_is_waiting() const {
    DWORD available = 0;
    return pipe_ &&
           PeekNamedPipe(file_, nullptr, 0, nullptr, &available, nullptr) &&
           available > 0;
  }

  HANDLE file_;
  const bool disk_;
  const bool pipe_;
};
}  // namespace

std::string utf8_of(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::wstring utf16_of(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

std::wstring wide_name_to_open(std::string_view name) {
  std::wstring wide = utf16_of(name);
  // Already in a form the system takes as it stands.
  if (starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) {
    return wide;
  }
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD length =
      GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  // Ordinary names keep the ordinary rules (trailing dots and blanks, for
  // one); only the long-path form opens a longer one.
  if (full.size() < MAX_PATH) return wide;
  if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

FileSystem::Opening WindowsFileSystem::open(std::string_view name) {
  // Read only, and shared every way, so that a capture still being written
  // (or renamed) can be scanned.
  HANDLE file =
      CreateFileW(wide_name_to_open(name).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return refused(dos_code_for_open(GetLastError(), name));
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return refused(dos::kAccessDenied);
  }
  auto opened = std::make_unique<WindowsFile>(file);
  const std::int64_t at = opened->position();
  return {0, std::move(opened), at};
}

}  // namespace quorvel::host
