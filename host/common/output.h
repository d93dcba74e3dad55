// Standard output gathered in the host's buffer (behind its output window)
// and written out through the platform's sink, the failure of a write out
// kept for every later write. Standard error goes straight to the sink.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/common/file_system.h"
#include "host/host.h"

namespace quorvel::host {

// A platform's standard output and standard error.
class OutputSink {
 public:
  // `count` bytes went out (perhaps fewer than asked), or it failed with
  // `error`. No byte and no error is a full device's.
  struct Written {
    enum class Stop : std::uint8_t {
      kNone,
      // The stream takes its bytes as messages (a message socket), and
      // this one was too large: a smaller one may go.
      kTooLarge,
      // The process is being ended from outside the main flow: the main
      // flow writes nothing more, leaving the bytes for the ending to
      // write.
      kEnding,
    };
    std::uint16_t error = 0;
    std::size_t count = 0;
    Stop stop = Stop::kNone;
  };
  // A message refused as too large goes again in half as many bytes, down
  // to kLeastMessage: the size to try after `refused` bytes, or 0.
  static constexpr std::size_t kLeastMessage = 512;
  static std::size_t smaller_message(std::size_t refused) {
    return refused <= kLeastMessage ? 0 : std::max(kLeastMessage, refused / 2);
  }
  // Writes some of `count` bytes of standard output.
  virtual Written write_out(const std::uint8_t* bytes, std::size_t count) = 0;
  virtual Transfer write_error(const std::uint8_t* bytes,
                               std::uint16_t count) = 0;
  // Everything gathered has gone out.
  [[noreturn]] virtual void end(std::uint8_t code) = 0;
  // Held while the gathered bytes are written out and the buffer starts
  // again, for a sink whose ending from outside the main flow writes them.
  virtual void hold() {}
  virtual void release() {}
  // Asked by the read-ahead before a read of `input` that may wait, and
  // at every ReadAhead::kReadsPerLook-th other: a sink that can tell its
  // reader has gone for good ends the process here, and may wait here for
  // the input's data while it watches the reader.
  virtual void look_for_reader(const SystemFile& /*input*/, bool /*may_wait*/) {
  }

 protected:
  ~OutputSink() = default;
};

class Output {
 public:
  // Gathers in `buffer`; without one every write is one write out and
  // gives what that gave. `failure` is that of a stream that cannot be
  // written at all (closed), which every write reports.
  Output(OutputSink& sink, OutputWindow& window, std::span<std::uint8_t> buffer,
         std::uint16_t failure = 0)
      : sink_(sink), window_(window), buffer_(buffer), failed_(failure) {
    window_.place(buffer_.data(), buffer_.data() + buffer_.size());
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { flush(); }

  // From now on, writes that fit go into the buffer through the window.
  void open_window() {
    if (sound() && !buffer_.empty()) window_.open(kStandardOutput);
  }
  // A write the window could not take.
  Transfer write(const std::uint8_t* bytes, std::uint16_t count);
  // Gathers bytes a display made of what was written (glyphs, controls).
  void append(const std::uint8_t* bytes, std::size_t count);
  // What a gathered write of `count` bytes gives: the failure kept, or all.
  Transfer outcome(std::uint16_t count) const {
    if (full_) return {0, 0};
    return {failed_, failed_ != 0 ? std::uint16_t{0} : count};
  }
  // Writes out everything gathered.
  void flush();
  // Writes out everything gathered, then `count` bytes from `bytes`
  // straight from where they lie, as writes of them would.
  void write_through(const std::uint8_t* bytes, std::size_t count);
  Transfer write_error(const std::uint8_t* bytes, std::uint16_t count) {
    flush();  // the two streams in the order they were written
    return sink_.write_error(bytes, count);
  }
  void look_for_reader(const SystemFile& input, bool may_wait) {
    sink_.look_for_reader(input, may_wait);
  }
  [[noreturn]] void end(std::uint8_t code) {
    flush();
    sink_.end(code);
    __builtin_unreachable();  // a sink's end never returns
  }

  // The bytes no write out has taken, for an ending from outside the main
  // flow; the sink's hold keeps them as they are.
  std::span<const std::uint8_t> unwritten() const {
    return {buffer_.data() + written_, window_.next()};
  }
  // The most bytes one write out gives the sink: halved at each message
  // refused as too large, down to kLeastMessage, and kept from then on.
  std::size_t message_size() const { return message_size_; }

 private:
  // One write out of at most message_size() of `count` bytes.
  OutputSink::Written write_message(const std::uint8_t* bytes,
                                    std::size_t count);
  // Writes out [bytes, end) until done, the stream fails or, setting
  // `ending`, the process is being ended from outside the main flow; gives
  // where it stopped.
  const std::uint8_t* write_out(const std::uint8_t* bytes,
                                const std::uint8_t* end, bool& ending);

  OutputSink& sink_;
  OutputWindow& window_;
  const std::span<std::uint8_t> buffer_;
  // The bytes gathered are [buffer_ + written_, window_.next()).
  std::size_t written_ = 0;
  bool sound() const { return failed_ == 0 && !full_; }

  // 0 while the stream is sound, or the failure of a write out; `full_`
  // once one moved nothing.
  std::uint16_t failed_;
  bool full_ = false;
  std::size_t message_size_ = SIZE_MAX;
};

}  // namespace quorvel::host
