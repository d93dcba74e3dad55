#include "host/common/output.h"

#include <algorithm>
#include <cstring>

namespace quorvel::host {

OutputSink::Written Output::write_message(const std::uint8_t* bytes,
                                          std::size_t count) {
  for (;;) {
    const std::size_t n = std::min(count, message_size_);
    const OutputSink::Written out = sink_.write_out(bytes, n);
    // A refused message went nowhere: the same bytes go again, fewer.
    const std::size_t smaller = OutputSink::smaller_message(n);
    if (out.stop != OutputSink::Written::Stop::kTooLarge || smaller == 0)
      return out;
    message_size_ = smaller;
  }
}

void Output::flush() {
  if (window_.next() == buffer_.data()) return;
  sink_.hold();
  bool ending = false;
  const std::uint8_t* const at =
      write_out(buffer_.data() + written_, window_.next(), ending);
  if (ending) {
    written_ = static_cast<std::size_t>(at - buffer_.data());
    sink_.release();
    return;
  }
  written_ = 0;
  window_.advance_to(buffer_.data());
  sink_.release();
}

const std::uint8_t* Output::write_out(const std::uint8_t* bytes,
                                      const std::uint8_t* end, bool& ending) {
  while (sound() && bytes < end) {
    const OutputSink::Written out =
        write_message(bytes, static_cast<std::size_t>(end - bytes));
    if (out.stop == OutputSink::Written::Stop::kEnding) {
      ending = true;
      break;
    }
    if (out.error != 0 || out.count == 0) {
      failed_ = out.error;
      full_ = out.error == 0;
      window_.close();  // every later write must report it
    } else {
      bytes += out.count;
    }
  }
  return bytes;
}

void Output::write_through(const std::uint8_t* bytes, std::size_t count) {
  flush();
  sink_.hold();
  bool ending = false;
  write_out(bytes, bytes + count, ending);
  sink_.release();
}

void Output::append(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t* const full = buffer_.data() + buffer_.size();
  while (count > 0 && sound()) {
    if (window_.next() == full) {
      flush();
      // The process is ending: nothing more goes out.
      if (window_.next() == full) return;
    }
    std::uint8_t* const at = window_.next();
    const std::size_t n = std::min(count, static_cast<std::size_t>(full - at));
    std::memcpy(at, bytes, n);
    window_.advance_to(at + n);
    bytes += n;
    count -= n;
  }
}

Transfer Output::write(const std::uint8_t* bytes, std::uint16_t count) {
  if (buffer_.empty()) {
    // Written out at once, whose result is the write's own: nothing
    // gathered waits to report a failure later.
    if (!sound()) return outcome(count);
    std::uint16_t done = 0;
    do {  // an empty write is a write out too
      const std::size_t left = count - done;
      // A full device, or an ending from outside, moves nothing: a short
      // write.
      const OutputSink::Written out = write_message(bytes + done, left);
      if (out.error != 0) return {out.error, 0};
      done += static_cast<std::uint16_t>(out.count);
      // Short of a whole message, it goes no further, as a short write.
      if (out.count < std::min(left, message_size_)) break;
    } while (done < count);
    return {0, done};
  }
  append(bytes, count);
  // A failure from before, or one met while making room by writing out
  // earlier bytes.
  return outcome(count);
}

}  // namespace quorvel::host
