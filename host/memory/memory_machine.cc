/*
 * Opens in-memory files for tests and puts a fault plan between them and the host. An open through
 * the faulty file system asks the plan first, then opens the wrapped one and wraps the file it
 * gets, so that later reads, moves and closes ask the plan too. The in-memory files share their
 * contents, open count and largest offset read with the file system, which must outlive them.
 */
#include "host/memory/memory_machine.h"

#include <cstring>

#include "host/common/allocation.h"

namespace quorvel::host {

namespace {
class FaultyFile final : public SystemFile {
 public:
  FaultyFile(std::unique_ptr<SystemFile> file, FaultPlan& plan, int opening)
      : file_(std::move(file)), plan_(plan), opening_(opening) {}

  Piece read_piece(std::uint8_t* room, std::size_t count,
                   bool may_wait) override {
    // The plan may lower count itself: with 100 asked and a fault of error 0 and count 10, the
    // wrapped file reads 10 and its position moves by 10, so the rest comes with the next read.
    if (const auto error = plan_.cut(FaultPlan::Op::Read, opening_, count))
      return {error, 0};
    return file_->read_piece(room, count, may_wait);
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    // Any fault replaces the move, even one with error 0, which reports success while the wrapped
    // file stays where it was.
    if (auto f = plan_.ask(FaultPlan::Op::Move, opening_)) return f->error;
    return file_->seek_to(offset);
  }
  std::uint16_t close() override {
    if (auto f = plan_.ask(FaultPlan::Op::Close, opening_)) return f->error;
    return file_->close();
  }
  bool may_wait() override { return file_->may_wait(); }
  int descriptor() const override { return file_->descriptor(); }
  // Outside the plan, which is for one thread.
  std::int64_t regular_size() override { return file_->regular_size(); }
  Piece read_at(std::int64_t offset, std::uint8_t* room,
                std::size_t count) override {
    return file_->read_at(offset, room, count);
  }

 private:
  std::unique_ptr<SystemFile> file_;
  FaultPlan& plan_;
  const int opening_;
};
}  // namespace

FileSystem::Opening FaultyFileSystem::open(std::string_view name) {
  if (auto f = plan_.ask(FaultPlan::Op::Open)) return refused(f->error);
  // The file's own calls name this opening: the nth open.
  const int opening =
      plan_.calls[static_cast<std::size_t>(FaultPlan::Op::Open)];
  Opening opened = files_.open(name);
  if (opened.error != 0) return opened;
  auto file = make_or_null<FaultyFile>(std::move(opened.file), plan_, opening);
  if (!file) return refused(dos::kNotEnoughMemory);
  return {0, std::move(file), opened.start};
}

// A file's bytes, which a test may change while it is open, and where the
// reads of it stand.
class MemoryFileSystem::File final : public SystemFile {
 public:
  File(std::shared_ptr<std::string> data, MemoryFileSystem& files,
       std::size_t piece)
      : data_(std::move(data)),
        open_files_(files.open_files),
        largest_read_at_(files.largest_read_at),
        piece_(piece),
        sized_(files.sized) {
    ++open_files_;
  }
  ~File() override { --open_files_; }

  Piece read_piece(std::uint8_t* room, std::size_t count,
                   bool /*may_wait*/) override {
    // The position moves only by what was copied, so a read at the end leaves it there and sees
    // bytes a test appends later.
    const Piece read = copy_at(at_, room, std::min(count, piece_));
    at_ += read.count;
    return read;
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    at_ = static_cast<std::size_t>(offset);
    return 0;
  }
  std::uint16_t close() override { return 0; }
  std::int64_t regular_size() override {
    // Taken before the test's callback runs: if that cuts 100 bytes to 40, the caller still gets
    // 100.
    const auto size = static_cast<std::int64_t>(data_->size());
    if (sized_) sized_(*data_);
    return size;
  }
  // Safe on several threads while no test changes the contents.
  Piece read_at(std::int64_t offset, std::uint8_t* room,
                std::size_t count) override {
    // The largest read at an offset, which only the scan in pieces makes.
    std::size_t largest = largest_read_at_.load();
    // A failed exchange reloads largest, so the loop ends once this count is stored or another
    // thread has stored one at least as large.
    while (count > largest &&
           !largest_read_at_.compare_exchange_weak(largest, count)) {
    }
    return copy_at(static_cast<std::size_t>(offset), room, count);
  }

 private:
  Piece copy_at(std::size_t at, std::uint8_t* room, std::size_t count) const {
    // The inner min keeps the unsigned subtraction from wrapping: with 10 bytes, an offset of 12
    // leaves 0 and an offset of 8 leaves 2.
    const std::size_t n =
        std::min(count, data_->size() - std::min(at, data_->size()));
    if (n > 0) std::memcpy(room, data_->data() + at, n);
    return {0, n};
  }

  std::shared_ptr<std::string> data_;
  int& open_files_;
  std::atomic<std::size_t>& largest_read_at_;
  const std::size_t piece_;
  // A reference, so a callback set after the file was opened still runs.
  const std::function<void(std::string&)>& sized_;
  std::size_t at_ = 0;
};

FileSystem::Opening MemoryFileSystem::open(std::string_view name) {
  if (directories.count(name) != 0) return refused(dos::kAccessDenied);
  const auto data = contents.find(name);
  if (data == contents.end()) {
    const auto slash = name.rfind('/');
    // A name without a slash needs no folder; for a/b, a missing a gives path not found, a known
    // one file not found.
    const bool folder_known = slash == std::string_view::npos ||
                              directories.count(name.substr(0, slash));
    return refused(folder_known ? dos::kFileNotFound : dos::kPathNotFound);
  }
  const auto shaped = shapes.find(name);
  const Shape shape = shaped != shapes.end() ? shaped->second : Shape{};
  auto file = make_or_null<File>(data->second, *this, shape.piece);
  if (!file) return refused(dos::kNotEnoughMemory);
  return {0, std::move(file), shape.seeks ? 0 : kCannotSeek};
}

}  // namespace quorvel::host
