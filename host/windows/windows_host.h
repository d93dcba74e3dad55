// The machine the program runs on: Windows file handles for files, read
// ahead in large pieces, standard output gathered in large writes, and the
// console's cursor.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "host/common/stream_host.h"
#include "host/windows/standard_output.h"

namespace quorvel::host {

class WindowsHost final : public StreamHost {
 public:
  WindowsHost();

 private:
  SystemOpening open_system_file(std::string_view name) override;
  Transfer write_standard_error(const std::uint8_t* bytes,
                                std::uint16_t count) override;

  StandardOutput output_;
};

// A wide name ended by a NUL, in memory of its own.
using WideName = std::unique_ptr<wchar_t[]>;

// The name of a file, given as UTF-8, as the wide name that opens it: names
// whose full path is too long for the system's ordinary rules get the
// long-path form. Null when there is no memory for it.
WideName wide_name_to_open(std::string_view name);

// Text of the system's UTF-16 in UTF-8 (for the command tail, at start),
// in memory of its own; no bytes when there is no memory for them.
struct Utf8Text {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  bool failed() const { return !bytes; }
  std::string_view view() const { return {bytes.get(), size}; }
};
Utf8Text utf8_of(std::wstring_view text);

}  // namespace quorvel::host
