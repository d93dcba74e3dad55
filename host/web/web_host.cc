#include "host/web/web_host.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/common/allocation.h"
#include "host/common/code_page_437.h"

namespace quorvel::host {

namespace {
// The picked file, each piece of it a slice read through the worker; it
// always seeks. The sink is told how far it has been read.
class PickedFile final : public SystemFile {
 public:
  PickedFile(WorkerLink& worker, WebSink& sink)
      : worker_(worker), sink_(sink) {}

  Piece read_piece(std::uint8_t* room, std::size_t count,
                   bool /*may_wait*/) override {
    const std::int64_t n = worker_.read_picked(next_piece_, room, count);
    // The browser refuses a file changed or removed since it was picked.
    if (n < 0) return {dos::kReadFault, 0};
    next_piece_ += n;
    sink_.read_to(next_piece_);
    return {0, static_cast<std::size_t>(n)};
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    if (offset < 0) return dos::kSeekError;
    next_piece_ = offset;
    return 0;
  }
  // Nothing to give back: the browser holds the file.
  std::uint16_t close() override { return 0; }

 private:
  WorkerLink& worker_;
  WebSink& sink_;
  std::int64_t next_piece_ = 0;  // file offset of the next piece to read
};

// The name the program opens for the command tail `tail` (see WebHost).
std::string_view name_opened_for(std::string_view tail) {
  const std::size_t first = tail.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view{"capture.txt"}
                                         : tail.substr(first);
}
}  // namespace

OutputSink::Written WebSink::write_out(const std::uint8_t* bytes,
                                       std::size_t count) {
  // Each write out is taken whole (the output part's buffer is smaller than
  // the bytes kept) and batches go only after a read of the file, so the
  // screen and the output a batch carries end at the same write.
  const std::size_t n = std::min(count, kKeptSize);
  note_carriage_returns(bytes, n);
  keep(bytes, n);
  screen.put(bytes, n);
  return {0, n};
}

// Only the bytes written out can hold a CR: those kept unshown are progress
// values, the fields of lines.
void WebSink::note_carriage_returns(const std::uint8_t* bytes,
                                    std::size_t count) {
  const std::uint8_t* const end = bytes + count;
  for (const std::uint8_t* cr = bytes;
       (cr = static_cast<const std::uint8_t*>(std::memchr(
            cr, '\r', static_cast<std::size_t>(end - cr)))) != nullptr;
       ++cr) {
    if (before_count_ + kBeforeSize > before_.size()) {
      worker_.add_before_carriage_returns(before_.data(), before_count_);
      before_count_ = 0;
    }
    // From the bytes kept before this write where it has fewer before the CR.
    const auto in_write = static_cast<std::size_t>(cr - bytes);
    for (std::size_t k = 0; k < kBeforeSize; ++k) {
      const std::size_t back = kBeforeSize - k;
      before_[before_count_ + k] = back <= in_write
                                       ? cr[-static_cast<std::ptrdiff_t>(back)]
                                       : last_[kBeforeSize - (back - in_write)];
    }
    before_count_ += kBeforeSize;
  }
}

void WebSink::keep(const std::uint8_t* bytes, std::size_t count) {
  if (count >= kBeforeSize) {
    std::memcpy(last_.data(), bytes + count - kBeforeSize, kBeforeSize);
  } else {
    std::memmove(last_.data(), last_.data() + count, kBeforeSize - count);
    std::memcpy(last_.data() + kBeforeSize - count, bytes, count);
  }
  while (count > 0) {
    if (count > kKeptSize - kept_count_) {
      worker_.add_output(kept_.data(), kept_count_);
      kept_count_ = 0;
    }
    const std::size_t n = std::min(count, kKeptSize);
    std::memcpy(kept_.data() + kept_count_, bytes, n);
    kept_count_ += n;
    bytes += n;
    count -= n;
  }
}

void WebSink::post_batch() {
  if (kept_count_ > 0) worker_.add_output(kept_.data(), kept_count_);
  kept_count_ = 0;
  if (before_count_ > 0) {
    worker_.add_before_carriage_returns(before_.data(), before_count_);
  }
  before_count_ = 0;
  rows_.clear();
  for (int r = 0; r < TextScreen::kRows; ++r) {
    if (r > 0) rows_ += u'\n';
    for (const char byte : screen.row(r)) {
      rows_ += code_page_437_glyph(static_cast<std::uint8_t>(byte));
    }
  }
  worker_.post_batch({rows_, screen.cursor, bytes_read_, lines_taken_});
  last_batch_ms_ = worker_.now_ms();
}

FileSystem::Opening PickedFileSystem::open(std::string_view name) {
  if (name != name_opened_for(picked_name_)) return refused(dos::kFileNotFound);
  auto file = make_or_null<PickedFile>(worker_, sink_);
  if (!file) return refused(dos::kNotEnoughMemory);
  return {0, std::move(file), 0};
}

}  // namespace quorvel::host
