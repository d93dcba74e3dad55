// The machine the program runs on: Linux file descriptors for files,
// standard output gathered in large writes, and the terminal's cursor.
#pragma once

#include <array>
#include <memory>

#include "host/host.h"
#include "host/read_ahead_file.h"
#include "host/standard_output.h"

namespace quorvel::host {

class LinuxHost final : public Host {
 public:
  LinuxHost();
  ~LinuxHost() override;

  [[noreturn]] void end_process(std::uint8_t code) override;
  Transfer write(Handle handle, const std::uint8_t* bytes,
                 std::uint16_t count) override;
  Opened open_for_reading(std::string_view name) override;
  Transfer read(Handle handle, std::uint8_t* dest,
                std::uint16_t count) override;
  std::uint16_t move_from_current(Handle handle, std::int32_t offset) override;
  std::uint16_t close(Handle handle) override;
  std::uint8_t active_page() override { return 0; }
  Cursor cursor(std::uint8_t page) override;
  void set_cursor(std::uint8_t page, Cursor position) override;

 private:
  // The program opens one file; a few more leave room for other callers.
  static constexpr std::size_t kMostOpenFiles = 16;
  ReadAheadFile* find(Handle handle) {
    if (last_found_ != nullptr && last_found_->fd() == handle)
      return last_found_;
    return find_slowly(handle);
  }
  ReadAheadFile* find_slowly(Handle handle);

  StandardOutput output_;
  std::array<std::unique_ptr<ReadAheadFile>, kMostOpenFiles> files_;
  ReadAheadFile* last_found_ = nullptr;
};

}  // namespace quorvel::host
