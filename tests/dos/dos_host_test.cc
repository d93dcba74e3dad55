// HOSTTEST.COM, the DOS host's own test, run under DOSBox: its services on
// real DOS files, the DOS error code each failure gives, and its pieces read
// ahead seen from the bytes and file positions they leave. It makes its data
// file itself, writes a line for each check into the file its command tail
// names, then "N passed, M failed", and ends with exit code 0 when every
// check passed, else 1.
#include "host/dos/dos_host.h"

#include <cstdint>
#include <string_view>

#include "tests/dos/dos_files.h"

namespace {
using quorvel::host::Cursor;
using quorvel::host::DosHost;
using quorvel::host::Handle;
using quorvel::host::Transfer;
namespace dos = quorvel::host::dos;
namespace files = quorvel::testing::dos;

constexpr std::uint16_t kDataSize = 2000;
// Byte i of DATA.BIN: a period of 251, which no piece's size divides, so
// that a byte tells where it came from.
std::uint8_t data_byte(std::uint32_t i) {
  return static_cast<std::uint8_t>(i % 251);
}

class Report {
 public:
  explicit Report(const files::Name& name) : file_(files::create_file(name)) {}

  void check(std::string_view name, bool ok) {
    ok ? ++passed_ : ++failed_;
    line(ok ? "ok " : "FAIL ", name);
  }
  [[noreturn]] void finish() {
    char text[32];
    std::uint16_t n = files::put_decimal(text, passed_);
    for (char c : std::string_view(" passed, ")) text[n++] = c;
    n += files::put_decimal(text + n, failed_);
    line({text, n}, " failed");
    files::close_file(file_);
    files::end_with(failed_ == 0 ? 0 : 1);
  }

 private:
  void line(std::string_view a, std::string_view b) {
    files::write_file(file_, a.data(), static_cast<std::uint16_t>(a.size()));
    files::write_file(file_, b.data(), static_cast<std::uint16_t>(b.size()));
    files::write_file(file_, "\r\n", 2);
  }

  std::uint16_t file_;
  std::uint16_t passed_ = 0;
  std::uint16_t failed_ = 0;
};

// `count` bytes read from `handle` are DATA.BIN's from `from` on.
bool reads(DosHost& host, Handle handle, std::uint32_t from,
           std::uint16_t count) {
  static std::uint8_t got[600];
  const Transfer t = host.read(handle, got, count);
  if (t.error != 0 || t.count != count) return false;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (got[i] != data_byte(from + i)) return false;
  }
  return true;
}

void make_data_file() {
  static std::uint8_t bytes[kDataSize];
  for (std::uint16_t i = 0; i < kDataSize; ++i) bytes[i] = data_byte(i);
  const std::uint16_t file = files::create_file(files::Name("DATA.BIN"));
  files::write_file(file, bytes, kDataSize);
  files::close_file(file);
}
}  // namespace

extern "C" [[noreturn, gnu::used]] void start_program() {
  std::string_view tail = program_segment_prefix.command_tail();
  Report report(files::Name(files::next_word(tail)));
  make_data_file();
  DosHost host;

  // Names DOS cannot open, with its codes; names it cannot take, refused.
  report.check("a missing file: 2",
               host.open_for_reading("NOSUCH.BIN").error == dos::kFileNotFound);
  report.check(
      "a missing folder: 3",
      host.open_for_reading("NOSUCH\\DATA.BIN").error == dos::kPathNotFound);
  report.check("a folder: 5",
               host.open_for_reading("FOLDER").error == dos::kAccessDenied);
  report.check(
      "a NUL inside: 2",
      host.open_for_reading(std::string_view("DATA.BIN\0X", 10)).error ==
          dos::kFileNotFound);
  char longest[DosHost::kLongestName + 2];
  // From the root, which is the current folder: \.\.\ and so on.
  longest[0] = '\\';
  std::size_t n = 1;
  while (n + 8 < DosHost::kLongestName) {
    longest[n++] = '.';
    longest[n++] = '\\';
  }
  for (char c : std::string_view("DATA.BIN")) longest[n++] = c;
  const auto opened = host.open_for_reading({longest, n});
  report.check("the longest name, 79 bytes, opens",
               n == DosHost::kLongestName && opened.error == 0);
  host.close(opened.handle);
  longest[n++] = 'X';
  report.check("one byte longer: 3",
               host.open_for_reading({longest, n}).error == dos::kPathNotFound);

  // Reads and moves within a piece, across pieces, and outside the piece.
  const Handle a = host.open_for_reading("DATA.BIN").handle;
  report.check("a byte", reads(host, a, 0, 1));
  report.check("a move back by one", host.move_from_current(a, -1) == 0);
  report.check("the byte again, and 299 more", reads(host, a, 0, 300));
  report.check("what is left of the piece", reads(host, a, 300, 212));
  report.check("the next piece", reads(host, a, 512, 300));
  report.check("a move back out of the piece",
               host.move_from_current(a, -700) == 0);
  report.check("reads from there", reads(host, a, 112, 10));
  report.check("a move forward out of the piece",
               host.move_from_current(a, 1990 - 122) == 0);
  report.check("the last bytes", reads(host, a, 1990, 10));
  std::uint8_t byte;
  const Transfer at_end = host.read(a, &byte, 1);
  report.check("the end of the data", at_end.error == 0 && at_end.count == 0);
  report.check("a move back from the end", host.move_from_current(a, -5) == 0);
  report.check("reads the end again", reads(host, a, 1995, 5));

  // Two files read in turn: each goes on where it stood.
  const Handle b = host.open_for_reading("DATA.BIN").handle;
  report.check("two handles", b != a);
  report.check("the second from its start", reads(host, b, 0, 20));
  report.check("the first where it stood",
               host.move_from_current(a, -50) == 0 && reads(host, a, 1950, 10));
  report.check("the second where it stood", reads(host, b, 20, 20));

  // DOS's codes for what it refuses.
  report.check("a write to a file open for reading: 5",
               host.write(b, &byte, 1).error == dos::kAccessDenied);
  report.check("a close", host.close(a) == 0);
  report.check("a read of a closed handle: 6",
               host.read(a, &byte, 1).error == dos::kInvalidHandle);
  report.check("a second close: 6", host.close(a) == dos::kInvalidHandle);
  report.check("a read of the invalid handle: 6",
               host.read(quorvel::host::kInvalidHandle, &byte, 1).error ==
                   dos::kInvalidHandle);
  report.check("a move of the invalid handle: 6",
               host.move_from_current(quorvel::host::kInvalidHandle, 1) ==
                   dos::kInvalidHandle);
  report.check("the other file still reads", reads(host, b, 40, 20));
  const Transfer none = host.write(quorvel::host::kStandardOutput, &byte, 0);
  report.check("a write of nothing", none.error == 0 && none.count == 0);

  // The cursor is the BIOS's.
  const std::uint8_t page = host.active_page();
  host.set_cursor(page, Cursor{7, 33});
  const Cursor at = host.cursor(page);
  report.check("page 0, as DOSBox's text mode has", page == 0);
  report.check("the cursor where it was put", at.row == 7 && at.column == 33);
  report.finish();
}
