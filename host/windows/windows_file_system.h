// Files as Windows handles, opened read only and shared every way, by
// their whole name as UTF-8, in the long-path form where it is too long
// for the system's ordinary rules.
#pragma once

#include <string>
#include <string_view>

#include "host/common/file_system.h"

namespace quorvel::host {

class WindowsFileSystem final : public FileSystem {
 public:
  Opening open(std::string_view name) override;
};

// The name of a file, given as UTF-8, as the wide name that opens it: names
// whose full path is too long for the system's ordinary rules get the
// long-path form.
std::wstring wide_name_to_open(std::string_view name);

// Text between UTF-8 and the system's UTF-16.
std::string utf8_of(std::wstring_view text);
std::wstring utf16_of(std::string_view text);

}  // namespace quorvel::host
