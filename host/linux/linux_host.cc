#include "host/linux/linux_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/linux/dos_codes.h"

namespace quorvel::host {

namespace {
constexpr int kFirstFileDescriptor = 3;  // 0 to 2 are the standard streams

int open_read_only(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}
}  // namespace

LinuxHost::LinuxHost() : output_(STDOUT_FILENO, output_window()) {
  if (!output_.shows_cursor()) keep_cursor_here();
}

LinuxHost::~LinuxHost() = default;

void LinuxHost::end_process(std::uint8_t code) {
  output_.flush();
  std::exit(code);
}

Transfer LinuxHost::do_write(Handle handle, const std::uint8_t* bytes,
                             std::uint16_t count) {
  if (handle == kStandardOutput) return output_.write(bytes, count);
  if (slot_of(handle) != nullptr) return {dos::kAccessDenied, 0};
  if (handle != kStandardError) return {dos::kInvalidHandle, 0};
  output_.flush();  // keep the two streams in the order they were written
  const ssize_t n = ::write(STDERR_FILENO, bytes, count);
  if (n < 0) return {dos_code_for_write(errno), 0};
  return {0, static_cast<std::uint16_t>(n)};
}

Opened LinuxHost::open_for_reading(std::string_view name) {
  // A NUL would end the name early and so name some other file.
  if (name.find('\0') != std::string_view::npos) {
    return {dos::kFileNotFound, kInvalidHandle};
  }
  std::unique_ptr<ReadAheadFile>* slot = nullptr;
  for (auto& f : files_) {
    if (!f) {
      slot = &f;
      break;
    }
  }
  if (slot == nullptr) return {dos::kNoHandleFree, kInvalidHandle};

  // Opening a FIFO waits for its writer: what was written so far shows first.
  output_.flush();
  const std::string path(name);
  int fd = open_read_only(path);
  if (fd < 0) return {dos_code_for_open(errno, name), kInvalidHandle};

  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {dos::kAccessDenied, kInvalidHandle};
  }
  if (fd < kFirstFileDescriptor) {
    // Started with a standard stream closed: keep the file clear of them.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFileDescriptor);
    ::close(fd);
    if (moved < 0) return {dos::kNoHandleFree, kInvalidHandle};
    fd = moved;
  }
  if (fd >= kInvalidHandle) {
    ::close(fd);
    return {dos::kNoHandleFree, kInvalidHandle};
  }
  // Before a read ahead of input that may wait (a pipe, FIFO, terminal or
  // device), what was written goes out, and the wait for the input also
  // watches for standard output's reader going away, which ends the
  // program. On a terminal, what was written also shows before each read
  // ahead of a regular file, so that the screen keeps up with a long scan
  // however rarely its progress value changes.
  *slot = std::make_unique<ReadAheadFile>(fd, [this](int file, bool may_wait) {
    if (may_wait || output_.shows_cursor()) output_.flush();
    if (may_wait) output_.wait_for_input(file);
  });
  return {0, static_cast<Handle>(fd)};
}

void LinuxHost::close_window() {
  if (windowed_ != nullptr) windowed_->take_position_from(input_window());
  windowed_ = nullptr;
  input_window().close();
}

std::unique_ptr<ReadAheadFile>* LinuxHost::slot_of(Handle handle) {
  for (auto& f : files_) {
    if (f && f->fd() == handle) return &f;
  }
  return nullptr;
}

ReadAheadFile* LinuxHost::file_in_window(Handle handle) {
  close_window();
  const auto* slot = slot_of(handle);
  windowed_ = slot != nullptr ? slot->get() : nullptr;
  return windowed_;
}

Transfer LinuxHost::do_read(Handle handle, std::uint8_t* dest,
                            std::uint16_t count) {
  ReadAheadFile* file = file_in_window(handle);
  if (file == nullptr) return {dos::kInvalidHandle, 0};
  const Transfer done = file->read(dest, count);
  file->show_in(input_window());
  return done;
}

std::uint16_t LinuxHost::do_move_from_current(Handle handle,
                                              std::int32_t offset) {
  ReadAheadFile* file = file_in_window(handle);
  if (file == nullptr) return dos::kInvalidHandle;
  const std::uint16_t error = file->move_from_current(offset);
  file->show_in(input_window());
  return error;
}

std::uint16_t LinuxHost::close(Handle handle) {
  auto* slot = slot_of(handle);
  if (slot == nullptr) return dos::kInvalidHandle;
  if (windowed_ == slot->get()) close_window();
  const std::uint16_t error = (*slot)->close();
  slot->reset();
  return error;
}

Cursor LinuxHost::do_cursor(std::uint8_t /*page*/) { return output_.cursor(); }

void LinuxHost::do_set_cursor(std::uint8_t /*page*/, Cursor position) {
  output_.set_cursor(position);
}

}  // namespace quorvel::host
