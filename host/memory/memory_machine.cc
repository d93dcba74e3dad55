#include "host/memory/memory_machine.h"

#include <algorithm>
#include <cstring>

#include "host/common/allocation.h"

namespace quorvel::host {

// A file's bytes and where the machine's reads of it stand: the system file
// under the read-ahead, or read and moved straight without one.
class MemoryMachine::File final : public SystemFile {
 public:
  File(MemoryMachine& machine, std::shared_ptr<std::string> data)
      : machine_(machine), data_(std::move(data)) {
    ++machine_.open_handles_;
  }
  ~File() override { --machine_.open_handles_; }

  Handle handle = kInvalidHandle;
  std::size_t at = 0;  // the file position

  Piece read_piece(std::uint8_t* room, std::size_t count) override {
    if (auto f = machine_.fault(Op::Read, handle)) {
      if (f->error != 0) return {f->error, 0};
      count = std::min<std::size_t>(count, f->count);
    }
    const std::size_t n =
        std::min(count, data_->size() - std::min(at, data_->size()));
    if (n > 0) std::memcpy(room, data_->data() + at, n);
    at += n;
    return {0, n};
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    if (auto f = machine_.fault(Op::Move, handle)) return f->error;
    if (offset < 0) return dos::kSeekError;
    at = static_cast<std::size_t>(offset);
    return 0;
  }
  std::uint16_t close() override {
    if (auto f = machine_.fault(Op::Close, handle)) return f->error;
    return 0;
  }

 private:
  MemoryMachine& machine_;
  std::shared_ptr<std::string> data_;
};

MemoryMachine::MemoryMachine() = default;
MemoryMachine::~MemoryMachine() = default;

void MemoryMachine::add_file(const std::string& name, std::string contents) {
  files_[name] = std::make_shared<std::string>(std::move(contents));
}

void MemoryMachine::add_directory(const std::string& name) {
  directories_.insert(name);
}

std::string& MemoryMachine::contents(const std::string& name) {
  return *files_.at(name);
}

void MemoryMachine::read_ahead(std::size_t piece) {
  read_ahead_ =
      piece == 0 ? nullptr : std::make_unique<ReadAhead>(input_window(), piece);
}

ReadAhead* MemoryMachine::ahead(Handle handle) {
  return read_ahead_ && read_ahead_->holds(handle) ? read_ahead_.get()
                                                   : nullptr;
}

MemoryMachine::File* MemoryMachine::direct(Handle handle) {
  const std::size_t slot = handle - std::size_t{ReadAhead::kFirstHandle};
  if (handle < ReadAhead::kFirstHandle || slot >= direct_.size()) {
    return nullptr;
  }
  return direct_[slot].get();
}

long MemoryMachine::position(Handle handle) {
  if (ReadAhead* files = ahead(handle)) {
    return static_cast<long>(files->position(handle));
  }
  const File* file = direct(handle);
  return file != nullptr ? static_cast<long>(file->at) : -1;
}

void MemoryMachine::use_output_window(std::size_t size) {
  drain_output();
  output_window().close();
  output_buffer_.assign(size, 0);
  if (size == 0) return;
  output_window().place(output_buffer_.data(),
                        output_buffer_.data() + output_buffer_.size());
  output_window().open(kStandardOutput);
}

void MemoryMachine::drain_output() {
  if (output_buffer_.empty()) return;
  const std::uint8_t* const begin = output_buffer_.data();
  receive(begin, static_cast<std::size_t>(output_window().next() - begin));
  output_window().restart_at(output_buffer_.data());
}

void MemoryMachine::without_display() {
  display_ = false;
  keep_cursor_here();
}

void MemoryMachine::receive(const std::uint8_t* bytes, std::size_t count) {
  output_.append(reinterpret_cast<const char*>(bytes), count);
  if (display_) screen_.put(bytes, count);
}

std::optional<MemoryMachine::Fault> MemoryMachine::fault(Op op, Handle handle) {
  ++calls_[static_cast<int>(op)];
  return faults ? faults(op, handle) : std::nullopt;
}

void MemoryMachine::end_process(std::uint8_t code) {
  drain_output();
  throw ProcessEnded{code};
}

Transfer MemoryMachine::do_write(Handle handle, const std::uint8_t* bytes,
                                 std::uint16_t count) {
  drain_output();  // what was written first shows first
  std::uint16_t allowed = count;
  if (auto f = fault(Op::Write, handle)) {
    if (f->error != 0) return {f->error, 0};
    allowed = std::min(count, f->count);
  }
  if (ahead(handle) != nullptr || direct(handle) != nullptr) {
    return {dos::kAccessDenied, 0};  // open for reading only
  }
  if (handle != kStandardOutput && handle != kStandardError) {
    return {dos::kInvalidHandle, 0};
  }
  if (handle == kStandardOutput) receive(bytes, allowed);
  return {0, allowed};
}

Opened MemoryMachine::open_for_reading(std::string_view name) {
  if (auto f = fault(Op::Open, kInvalidHandle))
    return {f->error, kInvalidHandle};
  if (directories_.count(name) != 0)
    return {dos::kAccessDenied, kInvalidHandle};
  auto data = files_.find(name);
  if (data == files_.end()) {
    const auto slash = name.rfind('/');
    const bool folder_known = slash == std::string_view::npos ||
                              directories_.count(name.substr(0, slash));
    return {folder_known ? dos::kFileNotFound : dos::kPathNotFound,
            kInvalidHandle};
  }
  auto file = make_or_null<File>(*this, data->second);
  if (!file) return {dos::kNotEnoughMemory, kInvalidHandle};
  File& opened = *file;
  if (read_ahead_) {
    if (read_ahead_->full()) return {dos::kNoHandleFree, kInvalidHandle};
    // The read-ahead drops the file when it has no memory for it, so the
    // handle is kept apart until the file is known to be held.
    const Handle handle = read_ahead_->add(std::move(file), 0);
    if (handle == kInvalidHandle)
      return {dos::kNotEnoughMemory, kInvalidHandle};
    opened.handle = handle;
  } else {
    const auto slot = std::find(direct_.begin(), direct_.end(), nullptr);
    if (slot == direct_.end()) return {dos::kNoHandleFree, kInvalidHandle};
    opened.handle =
        static_cast<Handle>(ReadAhead::kFirstHandle + (slot - direct_.begin()));
    *slot = std::move(file);
  }
  return {0, opened.handle};
}

Transfer MemoryMachine::do_read(Handle handle, std::uint8_t* dest,
                                std::uint16_t count) {
  if (ReadAhead* files = ahead(handle)) return files->read(handle, dest, count);
  File* const file = direct(handle);
  if (file == nullptr) {
    // Asked of the machine all the same, as a read of a bad handle is.
    if (auto f = fault(Op::Read, handle); f && f->error != 0)
      return {f->error, 0};
    return {dos::kInvalidHandle, 0};
  }
  const SystemFile::Piece got = file->read_piece(dest, count);
  return {got.error, static_cast<std::uint16_t>(got.count)};
}

std::uint16_t MemoryMachine::do_move_from_current(Handle handle,
                                                  std::int32_t offset) {
  if (ReadAhead* files = ahead(handle)) {
    return files->move_from_current(handle, offset);
  }
  File* const file = direct(handle);
  if (file == nullptr) return dos::kInvalidHandle;
  return file->seek_to(static_cast<std::int64_t>(file->at) + offset);
}

std::uint16_t MemoryMachine::close(Handle handle) {
  if (ReadAhead* files = ahead(handle)) return files->close(handle);
  File* const file = direct(handle);
  if (file == nullptr) return dos::kInvalidHandle;
  const std::uint16_t error = file->close();
  direct_[handle - ReadAhead::kFirstHandle].reset();
  return error;
}

Cursor MemoryMachine::do_cursor(std::uint8_t /*page*/) {
  drain_output();
  return screen_.cursor;
}

void MemoryMachine::do_set_cursor(std::uint8_t /*page*/, Cursor position) {
  drain_output();
  screen_.cursor = position;
}

}  // namespace quorvel::host
