#include "host/memory/memory_machine.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace quorvel::host {

void MemoryMachine::add_file(const std::string& name, std::string contents) {
  files_[name] = std::make_shared<std::string>(std::move(contents));
}

void MemoryMachine::add_directory(const std::string& name) {
  directories_.insert(name);
}

std::string& MemoryMachine::contents(const std::string& name) {
  return *files_.at(name);
}

long MemoryMachine::position(Handle handle) const {
  auto it = open_.find(handle);
  if (it == open_.end()) return -1;
  if (handle == windowed_) {
    return window_start_ + static_cast<long>(window_bytes_.size()) -
           static_cast<long>(look(handle).size());
  }
  return it->second.position;
}

void MemoryMachine::use_input_window(std::size_t size) {
  close_window();
  window_size_ = size;
  window_bytes_.reserve(size);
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
  for (const std::uint8_t* at = begin; at != output_window().next(); ++at) {
    output_.push_back(static_cast<char>(*at));
    screen_.put(*at);
  }
  output_window().restart_at(output_buffer_.data());
}

void MemoryMachine::close_window() {
  if (windowed_ == kInvalidHandle) return;
  const std::uint8_t* const at = input_window().close();
  auto it = open_.find(windowed_);
  if (it != open_.end() && at != nullptr) {
    it->second.position = window_start_ + (at - window_bytes_.data());
  }
  windowed_ = kInvalidHandle;
}

void MemoryMachine::fill_window(Handle handle, const OpenFile& file) {
  close_window();
  const long size = static_cast<long>(file.data->size());
  const long n = std::clamp<long>(size - file.position, 0,
                                  static_cast<long>(window_size_));
  const auto* from =
      reinterpret_cast<const std::uint8_t*>(file.data->data()) + file.position;
  window_bytes_.assign(from, from + (n > 0 ? n : 0));
  window_start_ = file.position;
  windowed_ = handle;
  const std::uint8_t* const begin = window_bytes_.data();
  input_window().open(handle, begin, begin, begin + window_bytes_.size());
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
  if (open_.count(handle) != 0) return {dos::kAccessDenied, 0};
  if (handle != kStandardOutput && handle != kStandardError) {
    return {dos::kInvalidHandle, 0};
  }
  if (handle == kStandardOutput) {
    output_.append(reinterpret_cast<const char*>(bytes), allowed);
    for (std::uint16_t i = 0; i < allowed; ++i) screen_.put(bytes[i]);
  }
  return {0, allowed};
}

Opened MemoryMachine::open_for_reading(std::string_view name) {
  if (auto f = fault(Op::Open, kInvalidHandle))
    return {f->error, kInvalidHandle};
  const std::string key(name);
  if (directories_.count(key) != 0) return {dos::kAccessDenied, kInvalidHandle};
  auto file = files_.find(key);
  if (file == files_.end()) {
    const auto slash = key.rfind('/');
    const bool folder_known =
        slash == std::string::npos || directories_.count(key.substr(0, slash));
    return {folder_known ? dos::kFileNotFound : dos::kPathNotFound,
            kInvalidHandle};
  }
  for (Handle h = kFirstFileHandle; h <= kLastFileHandle; ++h) {
    if (open_.count(h) == 0) {
      open_[h] = OpenFile{file->second, 0};
      return {0, h};
    }
  }
  return {dos::kNoHandleFree, kInvalidHandle};
}

Transfer MemoryMachine::do_read(Handle handle, std::uint8_t* dest,
                                std::uint16_t count) {
  std::uint16_t allowed = count;
  if (auto f = fault(Op::Read, handle)) {
    if (f->error != 0) return {f->error, 0};
    allowed = std::min(count, f->count);
  }
  auto it = open_.find(handle);
  if (it == open_.end()) return {dos::kInvalidHandle, 0};
  OpenFile& file = it->second;
  if (window_size_ > 0) {
    if (handle != windowed_ || look(handle).empty()) fill_window(handle, file);
    const std::span<const std::uint8_t> at_hand = look(handle);
    const std::size_t n = std::min<std::size_t>(allowed, at_hand.size());
    if (n > 0) std::memcpy(dest, at_hand.data(), n);
    const std::uint8_t* const begin = window_bytes_.data();
    input_window().open(handle, begin, at_hand.data() + n,
                        begin + window_bytes_.size());
    return {0, static_cast<std::uint16_t>(n)};
  }
  const long size = static_cast<long>(file.data->size());
  const long n = std::clamp<long>(size - file.position, 0, allowed);
  if (n > 0) std::memcpy(dest, file.data->data() + file.position, n);
  file.position += n;
  return {0, static_cast<std::uint16_t>(n)};
}

std::uint16_t MemoryMachine::do_move_from_current(Handle handle,
                                                  std::int32_t offset) {
  if (auto f = fault(Op::Move, handle)) return f->error;
  close_window();  // a move out of the window; the next read fills it again
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  if (it->second.position + offset < 0) return dos::kSeekError;
  it->second.position += offset;
  return 0;
}

std::uint16_t MemoryMachine::close(Handle handle) {
  if (auto f = fault(Op::Close, handle)) return f->error;
  if (handle == windowed_) close_window();
  return open_.erase(handle) != 0 ? 0 : dos::kInvalidHandle;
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
