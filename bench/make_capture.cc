// Writes a synthetic capture to standard output: `records` lines of two
// 4-digit sectors with CR LF line ends, about one in `match_every` a match,
// and a non-record line now and then. The same seed gives the same bytes.
//
//   make_capture RECORDS [SEED] [MATCH_EVERY]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// A small, fixed generator, so that the bytes never depend on the library.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
};

void put_sector(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 1000 % 10);
  out += static_cast<char>('0' + value / 100 % 10);
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_capture RECORDS [SEED] [MATCH_EVERY]\n");
    return 2;
  }
  const unsigned long long records = std::strtoull(argv[1], nullptr, 10);
  SplitMix64 random{argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1};
  const unsigned long long match_every =
      argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000;
  std::string out;
  out.reserve(1 << 20);
  for (unsigned long long i = 0; i < records; ++i) {
    const std::uint64_t r = random.next();
    const unsigned first = static_cast<unsigned>(r % 10000);
    unsigned second = static_cast<unsigned>((r >> 20) % 10000);
    if ((r >> 40) % match_every == 0) {
      second = first;
    } else if (second == first) {
      second = (second + 1) % 10000;
    }
    if ((r >> 52) % 5000 == 0) out += "-- operator note: reseated head --\r\n";
    put_sector(out, first);
    out += ' ';
    put_sector(out, second);
    out += "\r\n";
    if (out.size() >= (1 << 20) - 64) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
