// The output part: standard output gathered in the host's buffer (the put
// area behind its output window), written out through a sink the platform
// gives, with the failure of a write out kept for every later write.
// Standard error goes straight to the sink. Without a buffer, nothing is
// gathered: every write is one write out, and gives what that gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host.h"

namespace quorvel::host {

// A platform's standard output and standard error.
class OutputSink {
 public:
  // What a write out did: `count` bytes went out (perhaps fewer than
  // asked), or it failed with `error`.
  struct Written {
    std::uint16_t error = 0;
    std::size_t count = 0;
  };
  // The device is full: no byte goes out, and no error is reported.
  static constexpr std::uint16_t kDeviceFull = 0xFFFF;
  // The process is being ended from outside the main flow, which writes
  // nothing more: the bytes stay where they are for the ending to write.
  static constexpr std::uint16_t kEnding = 0xFFFE;

  // Writes some of `count` bytes of standard output out.
  virtual Written write_out(const std::uint8_t* bytes, std::size_t count) = 0;
  virtual Transfer write_error(const std::uint8_t* bytes,
                               std::uint16_t count) = 0;
  // Ends the process with `code`, everything gathered having gone out.
  [[noreturn]] virtual void end(std::uint8_t code) = 0;
  // Held while the gathered bytes are written out and the buffer starts
  // again, for a sink whose process may be ended from outside the main
  // flow, which writes out what is gathered.
  virtual void hold() {}
  virtual void release() {}

 protected:
  ~OutputSink() = default;
};

class Output {
 public:
  // Gathers in `buffer` (none: every write is one write out). `failure`
  // is that of a stream that cannot be written at all (closed), which
  // every write reports.
  Output(OutputSink& sink, OutputWindow& window, std::span<std::uint8_t> buffer,
         std::uint16_t failure = 0);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { flush(); }

  // From now on, writes that fit go into the buffer through the window.
  void open_window();
  // A write the window could not take.
  Transfer write(const std::uint8_t* bytes, std::uint16_t count);
  // Gathers bytes a display made of what was written (glyphs, controls).
  void append(const std::uint8_t* bytes, std::size_t count);
  // What a write of `count` bytes that was gathered gives: the failure
  // kept, or all of them.
  Transfer outcome(std::uint16_t count) const;
  // Writes out everything gathered.
  void flush();
  Transfer write_error(const std::uint8_t* bytes, std::uint16_t count) {
    flush();  // the two streams in the order they were written
    return sink_.write_error(bytes, count);
  }
  [[noreturn]] void end(std::uint8_t code) {
    flush();
    sink_.end(code);
    __builtin_unreachable();  // a sink's end never returns
  }

  // The bytes gathered that no write out has taken, for an ending from
  // outside the main flow; the sink's hold keeps them as they are.
  std::span<const std::uint8_t> unwritten() const {
    return {buffer_.data() + written_, window_.next()};
  }

 private:
  void fail(std::uint16_t error);

  OutputSink& sink_;
  OutputWindow& window_;
  const std::span<std::uint8_t> buffer_;
  // The bytes gathered are [buffer_ + written_, window_.next()).
  std::size_t written_ = 0;
  // Once a write out fails, every later write reports it: 0 while the
  // stream is sound.
  std::uint16_t failed_;
};

}  // namespace quorvel::host
