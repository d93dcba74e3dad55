// The machine the program runs on: Linux file descriptors for files, read
// ahead in large pieces, standard output gathered in large writes, and the
// terminal's cursor.
#pragma once

#include "host/common/stream_host.h"
#include "host/linux/standard_output.h"

namespace quorvel::host {

class LinuxHost final : public StreamHost {
 public:
  LinuxHost();

 private:
  SystemOpening open_system_file(std::string_view name) override;
  Transfer write_standard_error(const std::uint8_t* bytes,
                                std::uint16_t count) override;

  StandardOutput output_;
};

}  // namespace quorvel::host
