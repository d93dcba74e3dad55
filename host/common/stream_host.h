// What the hosts of systems with files and standard streams share (Linux,
// Windows): files read ahead in large pieces, standard output gathered by
// the platform's own stream and written out before the process ends, and
// standard error written straight through. A platform gives its standard
// output, how it opens a file, and how it writes to standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "host/common/read_ahead.h"
#include "host/host.h"

namespace quorvel::host {

// A platform's standard output.
class StandardStream {
 public:
  // A write the host's output window could not take.
  virtual Transfer write(const std::uint8_t* bytes, std::uint16_t count) = 0;
  // Writes out everything gathered.
  virtual void flush() = 0;
  // True where a display shows the stream, whose cursor then is the one
  // the cursor calls move; elsewhere the host keeps the cursor itself.
  virtual bool shows_cursor() const = 0;
  virtual Cursor cursor() = 0;
  virtual void set_cursor(Cursor position) = 0;

 protected:
  ~StandardStream() = default;
};

class StreamHost : public Host {
 public:
  // Everything written so far goes out first.
  [[noreturn]] void end_process(std::uint8_t code) final;
  Opened open_for_reading(std::string_view name) final;
  std::uint16_t close(Handle handle) final;

 protected:
  // `output` is the platform's standard output, made after this part; the
  // platform's host calls start() once it is.
  StreamHost(StandardStream& output, std::size_t piece_size)
      : output_(output), files_(input_window(), piece_size) {}
  void start() {
    if (!output_.shows_cursor()) keep_cursor_here();
  }

  // What a platform's system gives when it opens a file: the file and where
  // it stands (ReadAhead::kCannotSeek when it cannot seek), or the error
  // code. Called with a name that holds no NUL byte, with everything
  // written so far gone out (opening a FIFO or pipe may wait for its
  // writer).
  struct SystemOpening {
    std::uint16_t error = 0;
    std::unique_ptr<SystemFile> file;
    std::int64_t start = ReadAhead::kCannotSeek;
  };
  static SystemOpening refused(std::uint16_t error) {
    return {error, nullptr, ReadAhead::kCannotSeek};
  }
  virtual SystemOpening open_system_file(std::string_view name) = 0;
  virtual Transfer write_standard_error(const std::uint8_t* bytes,
                                        std::uint16_t count) = 0;

 private:
  Transfer do_write(Handle handle, const std::uint8_t* bytes,
                    std::uint16_t count) final;
  Transfer do_read(Handle handle, std::uint8_t* dest,
                   std::uint16_t count) final {
    return files_.read(handle, dest, count);
  }
  std::uint16_t do_move_from_current(Handle handle, std::int32_t offset) final {
    return files_.move_from_current(handle, offset);
  }
  Cursor do_cursor(std::uint8_t /*page*/) final { return output_.cursor(); }
  void do_set_cursor(std::uint8_t /*page*/, Cursor position) final {
    output_.set_cursor(position);
  }

  StandardStream& output_;
  ReadAhead files_;
};

inline void StreamHost::end_process(std::uint8_t code) {
  output_.flush();
  std::exit(code);
}

inline Transfer StreamHost::do_write(Handle handle, const std::uint8_t* bytes,
                                     std::uint16_t count) {
  if (handle == kStandardOutput) return output_.write(bytes, count);
  if (files_.holds(handle)) return {dos::kAccessDenied, 0};  // read only
  if (handle != kStandardError) return {dos::kInvalidHandle, 0};
  output_.flush();  // keep the two streams in the order they were written
  return write_standard_error(bytes, count);
}

inline Opened StreamHost::open_for_reading(std::string_view name) {
  // A NUL would end the name early and so name some other file.
  if (name.find('\0') != std::string_view::npos) {
    return {dos::kFileNotFound, kInvalidHandle};
  }
  if (files_.full()) return {dos::kNoHandleFree, kInvalidHandle};
  output_.flush();
  SystemOpening opened = open_system_file(name);
  if (opened.error != 0) return {opened.error, kInvalidHandle};
  const Handle handle = files_.add(std::move(opened.file), opened.start);
  if (handle == kInvalidHandle) return {dos::kNotEnoughMemory, kInvalidHandle};
  return {0, handle};
}

inline std::uint16_t StreamHost::close(Handle handle) {
  return files_.close(handle);
}

}  // namespace quorvel::host
