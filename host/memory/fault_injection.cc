/*
 * Puts a test's plan in front of opens, reads, moves, closes and writes before they reach what is
 * wrapped. A fault with an error ends the call there; one without an error cuts a read or write to
 * its count and still passes it on. A successful open wraps the file it got, so that the plan is
 * later asked about that file under its own handle.
 */
#include "host/memory/fault_injection.h"

#include <algorithm>

#include "host/common/allocation.h"

namespace quorvel::host {

namespace {
using Op = FaultPlan::Op;

class FaultyFile final : public SystemFile {
 public:
  FaultyFile(std::unique_ptr<SystemFile> file, FaultPlan& plan, Handle handle)
      : file_(std::move(file)), plan_(plan), handle_(handle) {}

  Piece read_piece(std::uint8_t* room, std::size_t count) override {
    if (auto f = plan_.ask(Op::Read, handle_)) {
      if (f->error != 0) return {f->error, 0};
      count = std::min<std::size_t>(count, f->count);
    }
    return file_->read_piece(room, count);
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    // Any fault replaces the move, so the wrapped file stays where it stood and the next read
    // carries on from there.
    if (auto f = plan_.ask(Op::Move, handle_)) return f->error;
    return file_->seek_to(offset);
  }
  std::uint16_t close() override {
    if (auto f = plan_.ask(Op::Close, handle_)) return f->error;
    return file_->close();
  }
  bool may_wait() const override { return file_->may_wait(); }

 private:
  std::unique_ptr<SystemFile> file_;
  FaultPlan& plan_;
  const Handle handle_;
};
}  // namespace

OutputSink::Written FaultySink::write_out(const std::uint8_t* bytes,
                                          std::size_t count) {
  if (auto f = plan_.ask(Op::Write, kStandardOutput)) {
    if (f->error != 0) return {f->error, 0};
    // Compared as size_t, since a write out may be longer than 16 bits can hold: 70000 bytes with
    // a fault count of 100 become 100.
    count = std::min<std::size_t>(count, f->count);
  }
  return sink_.write_out(bytes, count);
}

Transfer FaultySink::write_error(const std::uint8_t* bytes,
                                 std::uint16_t count) {
  if (auto f = plan_.ask(Op::Write, kStandardError)) {
    if (f->error != 0) return {f->error, 0};
    count = std::min(count, f->count);
  }
  return sink_.write_error(bytes, count);
}

FileSystem::Opening FaultyFileSystem::open(std::string_view name) {
  if (auto f = plan_.ask(Op::Open, kInvalidHandle)) return refused(f->error);
  Opening opened = files_.open(name);
  if (opened.error != 0) return opened;
  auto file =
      make_or_null<FaultyFile>(std::move(opened.file), plan_, next_handle_());
  if (!file) return refused(dos::kNotEnoughMemory);
  return {0, std::move(file), opened.start};
}

}  // namespace quorvel::host
