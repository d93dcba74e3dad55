// A yardstick for the bench, not a part of quorvel: the least a program can
// do for each line while it keeps quorvel's way of reading, written straight
// against read(2) and write(2) with no run-time at all. For every line it
// looks at the next byte in a 64 KiB read-ahead for the end of the data,
// finds the line's CR in the read-ahead itself, copies only the line's
// content out of it (with quorvel's copy routine) and takes the line and
// its line end; for every record it takes the two fields, writes the
// progress value and compares. Its time is what that way of reading costs
// before any abstraction is added.
//
// It writes the bytes quorvel writes to a file for captures whose lines all
// fit quorvel's 32 KiB string space, so the bench can check it against
// quorvel.
//
//   protocol_floor CAPTURE > OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/byte_copy.h"

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;
constexpr std::uint8_t kEndOfFileMark = 0x1A;

class Input {
 public:
  explicit Input(int fd) : fd_(fd) {}
  // At least `n` bytes from next() on, unless the file ends first.
  std::size_t have(std::size_t n) {
    if (end_ - next_ < n && !ended_) refill(n);
    return end_ - next_;
  }
  const std::uint8_t* next() const { return buffer_ + next_; }
  void skip(std::size_t n) { next_ += n; }

 private:
  void refill(std::size_t n) {
    std::memmove(buffer_, buffer_ + next_, end_ - next_);
    end_ -= next_;
    next_ = 0;
    while (end_ < n && !ended_) {
      const ssize_t got = read(fd_, buffer_ + end_, sizeof buffer_ - end_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) ended_ = true;
      if (got > 0) end_ += static_cast<std::size_t>(got);
    }
  }
  int fd_;
  bool ended_ = false;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::uint8_t buffer_[65536];
};

class Output {
 public:
  ~Output() { flush(); }
  void put(std::string_view text) {
    if (sizeof buffer_ - used_ < text.size()) flush();
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void flush() {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t wrote = write(1, buffer_ + done, used_ - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    used_ = 0;
  }

 private:
  std::size_t used_ = 0;
  std::uint8_t buffer_[65536];
};

// Where the first CR or ^Z lies in bytes[0, n), or n.
std::size_t line_end(const std::uint8_t* bytes, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCR));
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kEndOfFileMark));
  for (; i + 16 <= n; i += 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, mark)));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
  }
#endif
  while (i < n && bytes[i] != kCR && bytes[i] != kEndOfFileMark) ++i;
  return i;
}

// Where a line's content goes, as quorvel's goes into its string space.
constexpr std::size_t kRoom = 32768;
std::uint8_t line[kRoom];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: protocol_floor CAPTURE\n");
    return 2;
  }
  Output out;
  out.put("\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n");
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  Input in(fd);
  while (fd >= 0 && in.have(1) > 0 && *in.next() != kEndOfFileMark) {
    std::size_t length = 0;
    for (;;) {
      const std::size_t avail = in.have(1);
      if (avail == 0) break;  // the last line, with no line end
      const std::uint8_t* const at = in.next();
      const std::size_t end = line_end(at, avail);
      // Only the content is copied; a line longer than the room is no
      // record, so its bytes beyond the room are not.
      if (length < kRoom) {
        quorvel::copy_bytes(line + length, at,
                            end < kRoom - length ? end : kRoom - length);
      }
      length += end;
      in.skip(end);
      if (end == avail) continue;  // no line end among the bytes at hand
      if (at[end] == kCR) {
        in.skip(1);
        if (in.have(1) > 0 && *in.next() == kLF) in.skip(1);
      }
      break;  // a CR, or a ^Z that ends the data
    }
    if (length != 9) continue;
    const std::string_view first(reinterpret_cast<const char*>(line), 4);
    const std::string_view second(reinterpret_cast<const char*>(line + 5), 4);
    out.put(first);
    if (first == second) {
      out.put("Quorvel located in sector ");
      out.put(first);
      out.put("\r\n");
    }
  }
  out.put("    ");
  return 0;
}
