/*
 * Routes writes and opens among the display, the gathered output and the open files. Standard
 * output goes to the display if that takes writes, else to the output's buffer; standard error
 * goes out after whatever was gathered. Opening a file also flushes the gathered output first, so
 * it is out before the system is asked.
 */
#include "host/common/system_host.h"

#include <utility>

namespace quorvel::host {

SystemHost::SystemHost(Seams seams, std::span<std::uint8_t> output_buffer,
                       std::size_t piece_size, std::uint16_t output_failure)
    : file_system_(seams.files),
      display_(seams.display),
      output_(seams.sink, output_window(), output_buffer, output_failure),
      files_(input_window(), piece_size, output_, display_.shows_output()) {
  if (!display_.shows_output()) keep_cursor_here();
  // A display that takes writes must be given each one, so the window is left unopened and they
  // come through do_write.
  if (!display_.takes_writes()) output_.open_window();
}

Transfer SystemHost::do_write(Handle handle, const std::uint8_t* bytes,
                              std::uint16_t count) {
  if (handle == kStandardOutput) {
    if (display_.takes_writes()) return display_.show(output_, bytes, count);
    return output_.write(bytes, count);
  }
  if (files_.holds(handle)) return {dos::kAccessDenied, 0};  // read only
  if (handle != kStandardError) return {dos::kInvalidHandle, 0};
  return output_.write_error(bytes, count);
}

Opened SystemHost::open_for_reading(std::string_view name) {
  // A NUL would end the name early and so name some other file.
  if (name.find('\0') != std::string_view::npos) {
    return {dos::kFileNotFound, kInvalidHandle};
  }
  // Checked before the system opens anything, as add needs a free slot.
  if (files_.full()) return {dos::kNoHandleFree, kInvalidHandle};
  output_.flush();
  FileSystem::Opening opened = file_system_.open(name);
  if (opened.error != 0) return {opened.error, kInvalidHandle};
  const Handle handle = files_.add(std::move(opened.file), opened.start);
  if (handle == kInvalidHandle) return {dos::kNotEnoughMemory, kInvalidHandle};
  return {0, handle};
}

}  // namespace quorvel::host
