#include "host/web/web_host.h"

#include <algorithm>
#include <memory>

#include "host/common/allocation.h"
#include "host/common/code_page_437.h"

namespace quorvel::host {

namespace {
// The name the program opens when the command tail is `tail`: the tail
// without its leading blanks and tabs, or, when nothing is left, the name
// it opens for an empty tail.
std::string_view name_opened_for(std::string_view tail) {
  const std::size_t first = tail.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view{"capture.txt"}
                                         : tail.substr(first);
}
}  // namespace

WebHost::WebHost(WorkerLink& worker, std::string_view picked_name,
                 std::size_t piece_size)
    : worker_(worker),
      picked_name_(name_opened_for(picked_name)),
      files_(input_window(), piece_size),
      last_batch_ms_(worker.now_ms()) {
  output_window().place(output_.data(), output_.data() + output_.size());
  output_window().open(kStandardOutput);
  rows_.reserve(TextScreen::kRows * (TextScreen::kColumns + 1));
}

void WebHost::end_process(std::uint8_t code) {
  post_batch();
  worker_.end_run(code);
  __builtin_trap();  // a worker whose end_run came back
}

void WebHost::show_written() {
  const std::uint8_t* const next = output_window().next();
  screen_.put(shown_, static_cast<std::size_t>(next - shown_));
  shown_ = next;
}

void WebHost::hand_over_output() {
  show_written();
  std::uint8_t* const begin = output_.data();
  const std::size_t count = output_window().next() - begin;
  if (count > 0) worker_.add_output(begin, count);
  output_window().restart_at(begin);
  shown_ = begin;
}

void WebHost::post_batch_if_due() {
  if (worker_.now_ms() - last_batch_ms_ >= kBatchIntervalMs) post_batch();
}

void WebHost::post_batch() {
  hand_over_output();
  rows_.clear();
  for (int r = 0; r < TextScreen::kRows; ++r) {
    if (r > 0) rows_ += u'\n';
    for (const char byte : screen_.row(r)) {
      rows_ += code_page_437_glyph(static_cast<std::uint8_t>(byte));
    }
  }
  worker_.post_batch({rows_, screen_.cursor, bytes_read_});
  last_batch_ms_ = worker_.now_ms();
}

Transfer WebHost::do_write(Handle handle, const std::uint8_t* bytes,
                           std::uint16_t count) {
  if (handle == kStandardOutput) {
    // Only a write the buffer has no room for comes here; the buffer, once
    // handed over, always has room for one write (at most 64 KiB).
    hand_over_output();
    output_window().put(bytes, count);
    post_batch_if_due();
    return {0, count};
  }
  if (handle == kStandardError) {
    // The display, as on the old platform, but nothing to save.
    show_written();
    screen_.put(bytes, count);
    return {0, count};
  }
  if (files_.holds(handle)) return {dos::kAccessDenied, 0};
  return {dos::kInvalidHandle, 0};
}

Opened WebHost::open_for_reading(std::string_view name) {
  // Only the picked file is there to open: the page can reach no other.
  if (name != picked_name_) return {dos::kFileNotFound, kInvalidHandle};
  if (files_.full()) return {dos::kNoHandleFree, kInvalidHandle};
  auto file = make_or_null<PickedFile>(worker_, [this](std::int64_t read_to) {
    bytes_read_ = std::max(bytes_read_, read_to);
    post_batch_if_due();
  });
  const Handle handle = file ? files_.add(std::move(file), 0) : kInvalidHandle;
  if (handle == kInvalidHandle) return {dos::kNotEnoughMemory, kInvalidHandle};
  return {0, handle};
}

Transfer WebHost::do_read(Handle handle, std::uint8_t* dest,
                          std::uint16_t count) {
  return files_.read(handle, dest, count);
}

std::uint16_t WebHost::do_move_from_current(Handle handle,
                                            std::int32_t offset) {
  return files_.move_from_current(handle, offset);
}

std::uint16_t WebHost::close(Handle handle) { return files_.close(handle); }

Cursor WebHost::do_cursor(std::uint8_t /*page*/) {
  show_written();
  return screen_.cursor;
}

void WebHost::do_set_cursor(std::uint8_t /*page*/, Cursor position) {
  show_written();
  screen_.cursor = position;
}

}  // namespace quorvel::host
