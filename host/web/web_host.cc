#include "host/web/web_host.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/common/code_page_437.h"
#include "host/web/picked_file.h"

namespace quorvel::host {

namespace {
std::string_view without_leading_blanks(std::string_view name) {
  const std::size_t first = name.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view{}
                                         : name.substr(first);
}
}  // namespace

WebSink::WebSink(WorkerLink& worker)
    : worker_(worker), last_batch_ms_(worker.now_ms()) {
  rows_.reserve(TextScreen::kRows * (TextScreen::kColumns + 1));
}

OutputSink::Written WebSink::write_out(const std::uint8_t* bytes,
                                       std::size_t count) {
  if (kept_count_ == kKeptSize) {
    worker_.add_output(kept_.data(), kept_count_);
    kept_count_ = 0;
    post_batch_if_due();
  }
  const std::size_t n = std::min(count, kKeptSize - kept_count_);
  std::memcpy(kept_.data() + kept_count_, bytes, n);
  kept_count_ += n;
  screen.put(bytes, n);
  return {0, n};
}

Transfer WebSink::write_error(const std::uint8_t* bytes, std::uint16_t count) {
  screen.put(bytes, count);
  return {0, count};
}

void WebSink::end(std::uint8_t code) {
  post_batch();
  worker_.end_run(code);
  __builtin_trap();  // a worker whose end_run came back
}

void WebSink::read_to(std::int64_t offset) {
  bytes_read_ = std::max(bytes_read_, offset);
  post_batch_if_due();
}

void WebSink::post_batch_if_due() {
  if (worker_.now_ms() - last_batch_ms_ >= kBatchIntervalMs) post_batch();
}

void WebSink::post_batch() {
  if (kept_count_ > 0) worker_.add_output(kept_.data(), kept_count_);
  kept_count_ = 0;
  rows_.clear();
  for (int r = 0; r < TextScreen::kRows; ++r) {
    if (r > 0) rows_ += u'\n';
    for (const char byte : screen.row(r)) {
      rows_ += code_page_437_glyph(static_cast<std::uint8_t>(byte));
    }
  }
  worker_.post_batch({rows_, screen.cursor, bytes_read_});
  last_batch_ms_ = worker_.now_ms();
}

PickedFileSystem::PickedFileSystem(WorkerLink& worker, WebSink& sink,
                                   std::string_view picked_name)
    : worker_(worker),
      sink_(sink),
      picked_name_(without_leading_blanks(picked_name)) {}

FileSystem::Opening PickedFileSystem::open(std::string_view name) {
  if (name != picked_name_) return refused(dos::kFileNotFound);
  return {0,
          std::make_unique<PickedFile>(
              worker_, [this](std::int64_t read_to) { sink_.read_to(read_to); }),
          0};
}

}  // namespace quorvel::host
