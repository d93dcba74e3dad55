// The files a host has open for reading, each known by its handle number,
// and the one its input window shows. `File` is the host's read-ahead file:
// number(), read(), move_from_current(), show_in(), take_position_from()
// and close().
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "host/host.h"

namespace quorvel::host {

template <typename File>
class OpenFiles {
 public:
  // The program opens one file; a few more leave room for other callers.
  static constexpr std::size_t kMostOpen = 16;
  static constexpr std::size_t kNoSlot = kMostOpen;

  explicit OpenFiles(InputWindow& window) : window_(window) {}

  // The first free slot, or kNoSlot.
  std::size_t free_slot() const {
    for (std::size_t i = 0; i < kMostOpen; ++i) {
      if (!files_[i]) return i;
    }
    return kNoSlot;
  }
  void put(std::size_t slot, std::unique_ptr<File> file) {
    files_[slot] = std::move(file);
  }
  bool holds(Handle handle) const { return find(handle) != nullptr; }

  Transfer read(Handle handle, std::uint8_t* dest, std::uint16_t count) {
    File* file = into_window(handle);
    if (file == nullptr) return {dos::kInvalidHandle, 0};
    const Transfer done = file->read(dest, count);
    file->show_in(window_);
    return done;
  }
  std::uint16_t move_from_current(Handle handle, std::int32_t offset) {
    File* file = into_window(handle);
    if (file == nullptr) return dos::kInvalidHandle;
    const std::uint16_t error = file->move_from_current(offset);
    file->show_in(window_);
    return error;
  }
  std::uint16_t close(Handle handle) {
    std::unique_ptr<File>* slot = find(handle);
    if (slot == nullptr) return dos::kInvalidHandle;
    if (windowed_ == slot->get()) close_window();
    const std::uint16_t error = (*slot)->close();
    slot->reset();
    return error;
  }

 private:
  std::unique_ptr<File>* find(Handle handle) {
    for (auto& f : files_) {
      if (f && f->number() == handle) return &f;
    }
    return nullptr;
  }
  const std::unique_ptr<File>* find(Handle handle) const {
    return const_cast<OpenFiles*>(this)->find(handle);
  }
  // Gives the windowed file back the position the window left and closes
  // the window.
  void close_window() {
    if (windowed_ != nullptr) windowed_->take_position_from(window_);
    windowed_ = nullptr;
    window_.close();
  }
  // The file open on `handle`, or null; the window is to be put on it.
  File* into_window(Handle handle) {
    close_window();
    const auto* slot = find(handle);
    windowed_ = slot != nullptr ? slot->get() : nullptr;
    return windowed_;
  }

  InputWindow& window_;
  std::array<std::unique_ptr<File>, kMostOpen> files_;
  File* windowed_ = nullptr;  // the file the window shows
};

}  // namespace quorvel::host
