// The DOS host's reading through one piece, natively: the host over DOS's
// calls as a machine in memory would answer them, which also says where
// DOS's own file position stands after each call.
#include "host/dos/one_piece_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framing_cases.h"
#include "host/memory/memory_machine.h"
#include "routing_cases.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"
#include "scanner/scan_driver.h"

namespace quorvel::host {
namespace {

struct Terminated {
  std::uint8_t code;
};

// DOS's file calls on files in memory; standard output is kept.
struct MemoryDos {
  struct OpenFile {
    const std::string* data;
    std::size_t at;  // DOS's file position
  };
  static inline std::map<std::string, std::string> files;
  static inline std::map<Handle, OpenFile> handles;
  static inline std::string output;
  static inline int reads = 0;
  static inline Cursor at;

  static void reset() {
    files.clear();
    handles.clear();
    device = "NUL";
    output.clear();
    reads = 0;
    at = {};
    console = false;
  }
  static Opened open(const char* path) {
    const auto file = files.find(path);
    if (file == files.end()) return {dos::kFileNotFound, kInvalidHandle};
    Handle handle = 5;
    while (handles.count(handle) != 0) ++handle;
    handles[handle] = {&file->second, 0};
    return {0, handle};
  }
  static inline std::string device;  // a name that opens a silent device
  static bool reads_nothing(Handle handle) {
    const auto silent = files.find(device);
    return silent != files.end() && handles.at(handle).data == &silent->second;
  }
  static inline bool console = false;  // standard output is the console
  static bool shows_on_console(Handle handle) {
    return console && handle == kStandardOutput;
  }
  static std::uint16_t close(Handle handle) {
    return handles.erase(handle) != 0 ? 0 : dos::kInvalidHandle;
  }
  static Transfer read(Handle handle, std::uint8_t* dest, std::uint16_t count) {
    ++reads;
    const auto open = handles.find(handle);
    if (open == handles.end()) return {dos::kInvalidHandle, 0};
    OpenFile& file = open->second;
    const std::size_t n =
        std::min<std::size_t>(count, file.data->size() - file.at);
    std::memcpy(dest, file.data->data() + file.at, n);
    file.at += n;
    return {0, static_cast<std::uint16_t>(n)};
  }
  static Transfer write(Handle handle, const std::uint8_t* bytes,
                        std::uint16_t count) {
    if (handle == kStandardOutput) {
      output.append(reinterpret_cast<const char*>(bytes), count);
    }
    if (handle == kStandardOutput || handle == kStandardError) {
      return {0, count};
    }
    return {
        handles.count(handle) != 0 ? dos::kAccessDenied : dos::kInvalidHandle,
        0};
  }
  static std::uint16_t move(Handle handle, std::int32_t offset) {
    const auto open = handles.find(handle);
    if (open == handles.end()) return dos::kInvalidHandle;
    const auto target = static_cast<std::int64_t>(open->second.at) + offset;
    if (target < 0) return dos::kSeekError;
    open->second.at = static_cast<std::size_t>(target);
    return 0;
  }
  [[noreturn]] static void terminate(std::uint8_t code) {
    throw Terminated{code};
  }
  static std::uint8_t active_page() { return 0; }
  static Cursor cursor(std::uint8_t) { return at; }
  static void set_cursor(std::uint8_t, Cursor position) { at = position; }
};

using PieceHost = OnePieceHost<MemoryDos>;
constexpr std::uint16_t kPiece = PieceHost::kPieceSize;

std::string data_of(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i % 251);
  return data;
}

// The routing table's cases on the one-piece host over DOS's calls in
// memory, which answer as DOS does.
class PieceRoutingTest : public ::testing::TestWithParam<testing::RoutingCase>,
                         public testing::RoutingRig {
 protected:
  PieceRoutingTest() { MemoryDos::reset(); }
  Host& host() override { return host_; }
  std::string file_name() override {
    MemoryDos::files["FILE.TXT"] = "0001 0001\r\n";
    return "FILE.TXT";
  }
  std::string output_so_far() override { return MemoryDos::output; }

 private:
  PieceHost host_;
};

TEST_P(PieceRoutingTest, GivesWhatEveryHostGives) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Routing, PieceRoutingTest,
                         testing::routing_cases(false),
                         testing::routing_case_name);

class OnePieceHostTest : public ::testing::Test {
 protected:
  OnePieceHostTest() { MemoryDos::reset(); }
  Handle open(const std::string& name, std::string data) {
    MemoryDos::files[name] = std::move(data);
    const Opened opened = host.open_for_reading(name);
    EXPECT_EQ(opened.error, 0);
    return opened.handle;
  }
  static std::size_t dos_position(Handle handle) {
    return MemoryDos::handles.at(handle).at;
  }

  PieceHost host;
};

// Reads to the end the way the line reader does: a one-byte look and a
// move back, then a chunk of up to 256 bytes of which only part is taken,
// and a move back over the rest; after each move DOS's position is where
// the program's reads have come, once the piece is given back.
TEST_F(OnePieceHostTest, ReadsLikeTheLineReaderGiveEveryByteOnce) {
  const std::string data = data_of(5 * kPiece + 77);
  const Handle file = open("DATA.BIN", data);
  std::string got;
  std::uint8_t chunk[256];
  for (int turn = 0;; ++turn) {
    Transfer t = host.read(file, chunk, 1);
    ASSERT_EQ(t.error, 0);
    if (t.count == 0) break;
    ASSERT_EQ(host.move_from_current(file, -1), 0);
    t = host.read(file, chunk, 256);
    ASSERT_GT(t.count, 0);
    const std::size_t taken = 1 + (got.size() + turn) % t.count;
    got.append(reinterpret_cast<const char*>(chunk), taken);
    ASSERT_EQ(host.move_from_current(
                  file, -static_cast<std::int32_t>(t.count - taken)),
              0);
  }
  EXPECT_TRUE(got == data) << got.size() << " of " << data.size();
  EXPECT_EQ(dos_position(file), data.size());
}

TEST_F(OnePieceHostTest, MoveOutsideThePieceGivesItsRestBackFirst) {
  const Handle file = open("DATA.BIN", data_of(3 * kPiece));
  std::uint8_t bytes[10];
  ASSERT_EQ(host.read(file, bytes, 10).count, 10);
  EXPECT_EQ(dos_position(file), kPiece);          // a whole piece was read
  EXPECT_EQ(host.move_from_current(file, 0), 0);  // served in the window
  EXPECT_EQ(dos_position(file), kPiece);
  ASSERT_EQ(host.move_from_current(file, kPiece), 0);
  EXPECT_EQ(dos_position(file), 10u + kPiece);
  ASSERT_EQ(host.read(file, bytes, 1).count, 1);
  EXPECT_EQ(bytes[0], static_cast<std::uint8_t>((10 + kPiece) % 251));
}

TEST_F(OnePieceHostTest, ReadOfAPieceOrMoreGoesToDosAsItIs) {
  const Handle file = open("DATA.BIN", data_of(3 * kPiece));
  std::uint8_t bytes[kPiece + 1];
  EXPECT_EQ(host.read(file, bytes, kPiece + 1).count, kPiece + 1);
  EXPECT_EQ(MemoryDos::reads, 1);
  EXPECT_TRUE(host.look(file).empty());
  EXPECT_EQ(dos_position(file), kPiece + 1u);
}

TEST_F(OnePieceHostTest, ClosedFilesPieceIsNotAnotherFilesOnItsHandle) {
  const Handle first = open("A.TXT", "aaaa");
  std::uint8_t byte[1];
  ASSERT_EQ(host.read(first, byte, 1).count, 1);
  EXPECT_EQ(host.close(first), 0);
  const Handle second = open("B.TXT", "bbbb");
  ASSERT_EQ(second, first);  // DOS gives the handle again
  ASSERT_EQ(host.read(second, byte, 1).count, 1);
  EXPECT_EQ(byte[0], 'b');
}

TEST_F(OnePieceHostTest, DeviceThatIsNotTheConsoleReadsNothing) {
  // As NUL under DOSBox, which gives every byte asked for.
  const Handle device = open("NUL", std::string(2 * kPiece, 'x'));
  std::uint8_t bytes[16];
  const Transfer got = host.read(device, bytes, sizeof bytes);
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(got.count, 0);
  EXPECT_EQ(MemoryDos::reads, 0);
  EXPECT_EQ(host.close(device), 0);
  const Handle file = open("A.TXT", "abc");  // the same handle, a file
  ASSERT_EQ(file, device);
  EXPECT_EQ(host.read(file, bytes, sizeof bytes).count, 3);
}

TEST_F(OnePieceHostTest, NamesDosCannotTakeWholeAreRefused) {
  const std::string longest(PieceHost::kLongestName, 'n');
  MemoryDos::files[longest] = "x";
  EXPECT_EQ(host.open_for_reading(longest).error, 0);
  EXPECT_EQ(host.open_for_reading(longest + "n").error, dos::kPathNotFound);
  MemoryDos::files["A.TXT"] = "x";
  EXPECT_EQ(host.open_for_reading(std::string("A.TXT\0B", 7)).error,
            dos::kFileNotFound);
}

// The run-time's framing of each capture, read through the one piece; the
// program's file position is DOS's less what the piece holds unread.
class OnePieceFramingTest
    : public OnePieceHostTest,
      public ::testing::WithParamInterface<testing::FramingCase> {};

TEST_P(OnePieceFramingTest, ReadsLinesAsTheCaptureFramesThem) {
  using namespace runtime;
  const testing::FramingCase& c = GetParam();
  MemoryDos::files["CAPTURE.TXT"] = c.contents;
  start_process(host, "");
  open_for_input(String("CAPTURE.TXT"), 1, kDefaultRecordLength, kModeInput);
  ASSERT_EQ(ErrorStatus, 0);
  const Handle file = ChannelTable[0];
  std::vector<testing::Line> got;
  while (at_end(1) == kFalse && got.size() < 100) {
    const String line = read_line(1);
    const auto at =
        static_cast<long>(dos_position(file) - host.look(file).size());
    got.push_back({std::string(line.view()), ErrorStatus, at});
  }
  EXPECT_EQ(got, c.lines);
  close_all();
}

INSTANTIATE_TEST_SUITE_P(Captures, OnePieceFramingTest,
                         testing::framing_cases(),
                         [](const auto& info) { return info.param.name; });

// The whole scan reads the same lines through the one piece as through the
// read-ahead of the hosts with files, redirected there.
TEST_F(OnePieceHostTest, ScanWritesWhatTheReadAheadsScanWrites) {
  std::string capture;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(1000 + i % 9000);
    capture += n + (i % 7 == 0 ? " " + n : " 0000") + "\r\n";
  }
  MemoryDos::files["CAPTURE.TXT"] = capture;
  MemoryMachine machine({.output_window = 65536, .display = false});
  machine.add_file("CAPTURE.TXT", capture);
  for (Host* on : {static_cast<Host*>(&host), static_cast<Host*>(&machine)}) {
    runtime::start_process(*on, "CAPTURE.TXT");
    try {
      scanner::run_scan();
    } catch (const Terminated& ended) {
      EXPECT_EQ(ended.code, 0);
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.code, 0);
    }
  }
  EXPECT_GT(MemoryDos::output.size(), 3000u);
  EXPECT_TRUE(MemoryDos::output == machine.output());
}

}  // namespace
}  // namespace quorvel::host
