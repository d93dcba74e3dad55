// A yardstick for the bench, not a part of quorvel: the whole job written
// for speed alone, with no run-time and no line-by-line protocol. It reads
// the capture in blocks of 1 MiB, finds every CR and ^Z of a block 64
// bytes at a time, and takes each line where it lies: a line of 9 bytes is
// a record, whose progress value and report go into a 1 MiB output buffer.
// Its time is what the job itself costs on this machine, however it is
// written.
//
// It writes the bytes quorvel writes to a file for captures read with a
// short name, so the bench can check it against quorvel: quorvel's string
// space never cuts a line of 9 bytes there, and a line too long for it is
// no record either way.
//
//   whole_job CAPTURE > OUTPUT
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

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;
constexpr std::uint8_t kEndOfFileMark = 0x1A;
constexpr std::string_view kPrefix = "Quorvel located in sector ";

class Output {
 public:
  void put(std::string_view text) {
    if (static_cast<std::size_t>(buffer_ + sizeof buffer_ - next) <
        text.size()) {
      flush();
    }
    std::memcpy(next, text.data(), text.size());
    next += text.size();
  }
  void flush() {
    const std::uint8_t* done = buffer_;
    while (done < next) {
      const ssize_t wrote =
          write(1, done, static_cast<std::size_t>(next - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += wrote;
    }
    next = buffer_;
  }
  static constexpr std::size_t kMostARecord = 4 + kPrefix.size() + 4 + 2;
  // Past this byte a record's bytes may not fit.
  const std::uint8_t* last_for_a_record() const {
    return buffer_ + sizeof buffer_ - kMostARecord;
  }
  std::uint8_t* next = buffer_;

 private:
  std::uint8_t buffer_[1 << 20];
};

constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kGroup = 64;
// A group more, so that the last group of a block may be loaded whole;
// what lies beyond the data is masked off.
alignas(16) std::uint8_t input[kBlock + kGroup];

// Which of the group's bytes are a CR, and which a ^Z, a bit each.
struct Ends {
  std::uint64_t crs, marks;
};
[[gnu::always_inline]] inline Ends ends_in(const std::uint8_t* group) {
  Ends ends{0, 0};
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i mark = _mm_set1_epi8(kEndOfFileMark);
  for (unsigned i = 0; i < kGroup; i += 16) {
    const __m128i v =
        _mm_load_si128(reinterpret_cast<const __m128i*>(group + i));
    ends.crs |= std::uint64_t{static_cast<std::uint16_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))}
                << i;
    ends.marks |= std::uint64_t{static_cast<std::uint16_t>(
                      _mm_movemask_epi8(_mm_cmpeq_epi8(v, mark)))}
                  << i;
  }
#else
  for (unsigned i = 0; i < kGroup; ++i) {
    ends.crs |= std::uint64_t{group[i] == kCR} << i;
    ends.marks |= std::uint64_t{group[i] == kEndOfFileMark} << i;
  }
#endif
  return ends;
}

// A record's progress value at `out`, and its report when the fields are
// equal; gives the byte after them.
[[gnu::always_inline]] inline std::uint8_t* put_record(
    std::uint8_t* out, const std::uint8_t* line) {
  std::uint32_t first, second;
  std::memcpy(&first, line, 4);
  std::memcpy(&second, line + 5, 4);
  std::memcpy(out, &first, 4);
  if (first != second) [[likely]]
    return out + 4;
  std::memcpy(out + 4, kPrefix.data(), kPrefix.size());
  std::memcpy(out + 4 + kPrefix.size(), &first, 4);
  out[8 + kPrefix.size()] = kCR;
  out[9 + kPrefix.size()] = kLF;
  return out + Output::kMostARecord;
}

// A line that began in an earlier block, longer than a record: its start
// lies so far before the block that no end makes it 9 bytes long.
constexpr std::size_t kLongAgo = static_cast<std::size_t>(-100);

// Where a scan stands: the next line's first byte in the block, and the
// output's next byte, both kept in registers.
struct Place {
  std::size_t start;
  std::uint8_t* out;
};

// The line [place.start, end), a record or passed over.
[[gnu::always_inline]] inline void take(Place& place, std::size_t end,
                                        Output& output) {
  if (end - place.start != 9) return;
  if (place.out > output.last_for_a_record()) [[unlikely]] {
    output.next = place.out;
    output.flush();
    place.out = output.next;
  }
  place.out = put_record(place.out, input + place.start);
}

// The lines that end in the group at `group`, whose bytes from `limit` on
// are not yet looked at; false once a ^Z has ended the data.
[[gnu::always_inline]] inline bool take_group(Place& place, std::size_t group,
                                              std::size_t limit,
                                              Output& output) {
  Ends ends = ends_in(input + group);
  if (limit - group < kGroup) {
    const std::uint64_t in_block = (std::uint64_t{1} << (limit - group)) - 1;
    ends.crs &= in_block;
    ends.marks &= in_block;
  }
  // A ^Z ends the data: only the CRs before it end lines.
  if (ends.marks != 0) [[unlikely]]
    ends.crs &= (ends.marks & -ends.marks) - 1;
  for (std::uint64_t crs = ends.crs; crs != 0; crs &= crs - 1) {
    const std::size_t end = group + static_cast<unsigned>(__builtin_ctzll(crs));
    take(place, end, output);
    place.start = end + 1 + (input[end + 1] == kLF);
  }
  if (ends.marks == 0) [[likely]]
    return true;
  take(place, group + static_cast<unsigned>(__builtin_ctzll(ends.marks)),
       output);
  return false;
}

void scan(int fd, Output& output) {
  Place place{0, output.next};
  std::size_t have = 0;  // bytes in the block
  for (;;) {
    ssize_t got;
    do got = read(fd, input + have, kBlock - have);
    while (got < 0 && errno == EINTR);
    const bool ended = got <= 0;
    if (!ended) have += static_cast<std::size_t>(got);
    input[have] = 0;  // no LF after a CR that is the data's last byte
    // Until the data ends, a CR on the block's last byte waits for the
    // byte after it.
    const std::size_t limit = ended ? have : have - 1;
    std::size_t group = 0;
    for (; group + kGroup <= limit; group += kGroup) {
      if (!take_group(place, group, limit, output)) {
        output.next = place.out;
        return;
      }
    }
    if (group < limit && !take_group(place, group, limit, output)) {
      output.next = place.out;
      return;
    }
    if (ended) {
      take(place, have, output);  // the last line, with no line end
      output.next = place.out;
      return;
    }
    // The line not yet ended moves to the front. Of a line already longer
    // than a record only its last byte is kept, which may be its CR.
    const std::size_t rest = have - place.start;
    if (rest > 16) {
      input[0] = input[have - 1];
      have = 1;
      place.start = kLongAgo;
    } else {
      std::memmove(input, input + place.start, rest);
      have = rest;
      place.start = 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: whole_job CAPTURE\n");
    return 2;
  }
  static Output out;
  out.put("\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n");
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd >= 0) scan(fd, out);
  out.put("    ");
  out.flush();
  return 0;
}
