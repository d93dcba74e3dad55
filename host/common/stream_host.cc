#include "host/common/stream_host.h"

#include <cstdlib>

namespace quorvel::host {

void StreamHost::end_process(std::uint8_t code) {
  output_.flush();
  std::exit(code);
}

Transfer StreamHost::do_write(Handle handle, const std::uint8_t* bytes,
                              std::uint16_t count) {
  if (handle == kStandardOutput) return output_.write(bytes, count);
  if (files_.holds(handle)) return {dos::kAccessDenied, 0};  // read only
  if (handle != kStandardError) return {dos::kInvalidHandle, 0};
  output_.flush();  // keep the two streams in the order they were written
  return write_standard_error(bytes, count);
}

Opened StreamHost::open_for_reading(std::string_view name) {
  // A NUL would end the name early and so name some other file.
  if (name.find('\0') != std::string_view::npos) {
    return {dos::kFileNotFound, kInvalidHandle};
  }
  if (files_.full()) return {dos::kNoHandleFree, kInvalidHandle};
  output_.flush();
  SystemOpening opened = open_system_file(name);
  if (opened.error != 0) return {opened.error, kInvalidHandle};
  return {0, files_.add(std::move(opened.file), opened.start)};
}

std::uint16_t StreamHost::close(Handle handle) { return files_.close(handle); }

}  // namespace quorvel::host
