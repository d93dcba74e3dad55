// The machine the program runs on: Windows file handles for files, read
// ahead in large pieces, standard output gathered in large writes, and the
// console's cursor.
#pragma once

#include <string>
#include <string_view>

#include "host/common/read_ahead.h"
#include "host/host.h"
#include "host/windows/standard_output.h"

namespace quorvel::host {

class WindowsHost final : public Host {
 public:
  WindowsHost();
  ~WindowsHost() override;

  [[noreturn]] void end_process(std::uint8_t code) override;
  Opened open_for_reading(std::string_view name) override;
  std::uint16_t close(Handle handle) override;

 private:
  Transfer do_write(Handle handle, const std::uint8_t* bytes,
                    std::uint16_t count) override;
  Transfer do_read(Handle handle, std::uint8_t* dest,
                   std::uint16_t count) override;
  std::uint16_t do_move_from_current(Handle handle,
                                     std::int32_t offset) override;
  Cursor do_cursor(std::uint8_t page) override;
  void do_set_cursor(std::uint8_t page, Cursor position) override;

  StandardOutput output_;
  ReadAhead files_;
};

// The name of a file, given as UTF-8, as the wide name that opens it: names
// whose full path is too long for the system's ordinary rules get the
// long-path form.
std::wstring wide_name_to_open(std::string_view name);

// Text between UTF-8 and the system's UTF-16.
std::string utf8_of(std::wstring_view text);
std::wstring utf16_of(std::string_view text);

}  // namespace quorvel::host
