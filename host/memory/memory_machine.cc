/*
 * Keeps files, standard output and the screen in memory and runs the common host over them.
 * Opening a name gives a reader with its own position over bytes shared with the file system, so a
 * test's change to them shows in the next read. The host's calls pass through the fault wrappers
 * first; the seams are a base listed before the host, so they exist when it is built.
 */
#include "host/memory/memory_machine.h"

#include <algorithm>
#include <cstring>

#include "host/common/allocation.h"

namespace quorvel::host {

// A file's bytes, which a test may change while it is open, and where the
// reads of it stand.
class MemoryFileSystem::File final : public SystemFile {
 public:
  File(std::shared_ptr<std::string> data, int& open_files)
      : data_(std::move(data)), open_files_(open_files) {
    ++open_files_;
  }
  ~File() override { --open_files_; }

  Piece read_piece(std::uint8_t* room, std::size_t count) override {
    // The inner min keeps the subtraction from wrapping when the position is past the end: 10
    // bytes at position 8 leave 2, at position 15 leave 0, which reads as the end.
    const std::size_t n =
        std::min(count, data_->size() - std::min(at_, data_->size()));
    if (n > 0) std::memcpy(room, data_->data() + at_, n);
    at_ += n;
    return {0, n};
  }
  std::uint16_t seek_to(std::int64_t offset) override {
    at_ = static_cast<std::size_t>(offset);
    return 0;
  }
  std::uint16_t close() override { return 0; }

 private:
  std::shared_ptr<std::string> data_;
  int& open_files_;
  std::size_t at_ = 0;
};

void MemoryFileSystem::add_file(const std::string& name, std::string contents) {
  // Adding a name again installs a new string; a file already open holds the old one and goes on
  // reading it.
  files_[name] = std::make_shared<std::string>(std::move(contents));
}

void MemoryFileSystem::add_directory(const std::string& name) {
  directories_.insert(name);
}

FileSystem::Opening MemoryFileSystem::open(std::string_view name) {
  if (directories_.count(name) != 0) return refused(dos::kAccessDenied);
  const auto data = files_.find(name);
  if (data == files_.end()) {
    // For "a/b.txt" the folder looked up is "a"; a name without a slash needs no folder, so it is
    // only a missing file.
    const auto slash = name.rfind('/');
    const bool folder_known = slash == std::string_view::npos ||
                              directories_.count(name.substr(0, slash));
    return refused(folder_known ? dos::kFileNotFound : dos::kPathNotFound);
  }
  auto file = make_or_null<File>(data->second, open_files_);
  if (!file) return refused(dos::kNotEnoughMemory);
  return {0, std::move(file), 0};
}

OutputSink::Written MemorySink::write_out(const std::uint8_t* bytes,
                                          std::size_t count) {
  received.append(reinterpret_cast<const char*>(bytes), count);
  if (shown) screen.put(bytes, count);
  return {0, count};
}

MemorySeams::MemorySeams(std::size_t output_window, bool shown,
                         std::function<Handle()> next_handle)
    : display(shown ? static_cast<Display&>(screen_display) : no_display),
      faulty_files(files, plan, std::move(next_handle)),
      output_buffer(output_window) {
  sink.shown = shown;
}

MemoryMachine::MemoryMachine(Setup setup)
    : MemorySeams(setup.output_window, setup.display,
                  [this] { return read_ahead().next_handle(); }),
      SystemHost({faulty_files, faulty_sink, display}, output_buffer,
                 setup.piece) {}

}  // namespace quorvel::host
