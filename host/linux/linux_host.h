// The machine the program runs on: Linux file descriptors for files, read
// ahead in large pieces, standard output gathered in large writes, and the
// terminal's cursor.
#pragma once

#include "host/common/read_ahead.h"
#include "host/host.h"
#include "host/linux/standard_output.h"

namespace quorvel::host {

class LinuxHost final : public Host {
 public:
  LinuxHost();
  ~LinuxHost() override;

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

}  // namespace quorvel::host
