#include "host/windows/windows_host.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/windows/windows_calls.h"
#include "host_file_cases.h"
#include "routing_cases.h"
#include "runtime/console_output.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"

namespace quorvel::host {
namespace {

using namespace quorvel::runtime;
namespace fs = std::filesystem;

constexpr std::size_t kOutputBufferSize = WindowsSink::kBufferSize;

// The output part over a sink on `file`, which the console's ending events
// watch while it lives.
struct OutputOn {
  explicit OutputOn(HANDLE file) : sink(file) { sink.watch_endings(out); }
  ~OutputOn() { sink.stop_watching_endings(); }
  void write(const std::string& text) {
    out.write(reinterpret_cast<const std::uint8_t*>(text.data()),
              static_cast<std::uint16_t>(text.size()));
  }
  OutputWindow window;
  WindowsSink sink;
  Output out{sink, window, sink.buffer()};
};

// A folder of the test's own, in the long-path form so that names of any
// length can be made in it; removed with what it holds at the end.
class TempDir {
 public:
  TempDir() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    static int made = 0;
    path_ = fs::path(L"\\\\?\\" + std::wstring(temp)) /
            (L"quorvel-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++made));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The path of `name` inside the folder.
  fs::path operator/(const fs::path& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The system's UTF-16 in UTF-8, as the command tail gives names.
std::string utf8_of(const std::wstring& text) {
  const int size = static_cast<int>(text.size());
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr,
                                       0, nullptr, nullptr),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(),
                      static_cast<int>(utf8.size()), nullptr, nullptr);
  return utf8;
}

// A path as the program names it: UTF-8, without the long-path prefix.
std::string name_of(const fs::path& path) {
  std::wstring wide = path.wstring();
  if (wide.rfind(L"\\\\?\\", 0) == 0) wide = wide.substr(4);
  return utf8_of(wide);
}

// A new file for writing, which readers may open too.
HANDLE new_file(const fs::path& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { start_process(host_, ""); }
  void open(const std::string& name, std::uint16_t channel = 1) {
    open_for_input(String(name), channel, kDefaultRecordLength, kModeInput);
  }
  std::string all_lines(std::uint16_t channel = 1) {
    std::string lines;
    while (at_end(channel) == kFalse) {
      lines += std::string(read_line(channel).view()) + "|";
    }
    return lines;
  }
  TempDir dir_;
  WindowsHost host_;
};

// The Windows host's parts over a file of the test's own as standard
// output, for the routing table's cases.
class WindowsRoutingTest
    : public ::testing::TestWithParam<testing::RoutingCase>,
      public testing::RoutingRig {
 protected:
  ~WindowsRoutingTest() override { CloseHandle(out_); }
  Host& host() override { return host_; }
  std::string file_name() override {
    put(dir_ / "f", "0001 0001\r\n");
    return name_of(dir_ / "f");
  }
  std::string output_so_far() override { return slurp(dir_ / "out"); }

 private:
  TempDir dir_;
  HANDLE out_ = new_file(dir_ / "out");
  struct Parts {
    explicit Parts(HANDLE out) : sink(out) {}
    WindowsSink sink;
    ConsoleDisplay display{sink};
    WindowsFileSystem files;
  } parts_{out_};
  SystemHost host_{{parts_.files, parts_.sink, parts_.display},
                   parts_.sink.buffer(),
                   WindowsHost::kPieceSize};
};

TEST_P(WindowsRoutingTest, GivesWhatEveryHostGives) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Routing, WindowsRoutingTest, testing::routing_cases(),
                         testing::routing_case_name);

TEST_F(WindowsFilesTest, FailedOpensGiveTheSystemsCodes) {
  put(dir_ / "file", "x");
  fs::create_directory(dir_ / "folder");
  const std::string long_missing(300, 'n');
  const struct {
    std::string name;
    std::uint16_t code;
  } cases[] = {{name_of(dir_ / "missing"), 2},
               {name_of(dir_ / "nowhere" / "missing"), 3},
               {name_of(dir_ / "folder"), 5},
               {name_of(dir_ / "a*b"), 3},
               {name_of(dir_ / long_missing), 2},
               {name_of(dir_ / "file") + std::string(1, '\0') + "x", 2}};
  for (const auto& c : cases) {
    open(c.name);
    EXPECT_EQ(ErrorStatus, c.code) << c.name;
    EXPECT_EQ(ChannelTable[0], 0);
  }
}

TEST_F(WindowsFilesTest, NamesLongerThanTheOldLimitOpen) {
  fs::path deep = dir_ / std::string(120, 'a') / std::string(120, 'b');
  fs::create_directories(deep);
  const fs::path file = deep / (std::string(60, 'c') + ".txt");
  put(file, "0001 0001\r\n");
  const std::string name = name_of(file);
  ASSERT_GT(name.size(), 260u);
  open(name);
  ASSERT_EQ(ErrorStatus, 0) << name;
  EXPECT_EQ(all_lines(), "0001 0001|");
}

TEST(WindowsNamesTest, LongNamesGetTheLongPathForm) {
  // Wine opens long names in either form; Windows without long paths
  // switched on opens them only in the long-path form.
  const std::string long_part(300, 'n');
  wchar_t current[MAX_PATH + 1];
  GetCurrentDirectoryW(MAX_PATH + 1, current);
  std::wstring here = current;
  if (here.back() != L'\\') here += L'\\';
  const std::wstring wide_long(long_part.begin(), long_part.end());
  const struct {
    std::string name;
    std::wstring opened;
  } cases[] = {
      {"capture.txt", L"capture.txt"},
      {"C:\\captures\\x.txt", L"C:\\captures\\x.txt"},
      {long_part, L"\\\\?\\" + here + wide_long},
      {"C:/a/../" + long_part, L"\\\\?\\C:\\" + wide_long},
      {"\\\\server\\share\\" + long_part,
       L"\\\\?\\UNC\\server\\share\\" + wide_long},
      {"\\\\?\\C:\\" + long_part, L"\\\\?\\C:\\" + wide_long},
      {"\\\\.\\pipe\\p", L"\\\\.\\pipe\\p"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(std::wstring(wide_name_to_open(c.name).get()) == c.opened)
        << c.name;
  }
}

TEST_F(WindowsFilesTest, NonAsciiNamesOpen) {
  put(dir_ / L"\u00e9 \u00fc \u4e2d.txt", "0007 0007\r\n");
  open(name_of(dir_.path()) + "\\\xc3\xa9 \xc3\xbc \xe4\xb8\xad.txt");
  ASSERT_EQ(ErrorStatus, 0);
  EXPECT_EQ(all_lines(), "0007 0007|");
}

TEST_F(WindowsFilesTest, FilesNeverGetTheStandardHandles) {
  put(dir_ / "f", "0001 0001\r\n");
  open(name_of(dir_ / "f"), 1);
  open(name_of(dir_ / "f"), 2);
  ASSERT_EQ(ErrorStatus, 0);
  for (int channel : {0, 1}) {
    EXPECT_NE(ChannelTable[channel], 0);
    EXPECT_NE(ChannelTable[channel], kStandardOutput);
    EXPECT_NE(ChannelTable[channel], kStandardError);
    EXPECT_NE(ChannelTable[channel], kInvalidHandle);
  }
  EXPECT_NE(ChannelTable[0], ChannelTable[1]);
}

TEST_F(WindowsFilesTest, CaptureStillBeingWrittenIsSharedEveryWay) {
  const fs::path path = dir_ / "growing";
  HANDLE writer =
      CreateFileW(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(writer, "0001 0001\r\n", 11, &n, nullptr);
  // The open shares writing with the writer that holds the file ...
  open(name_of(path));
  ASSERT_EQ(ErrorStatus, 0);
  // ... which goes on writing, and what it writes is read.
  WriteFile(writer, "0002 0002\r\n", 11, &n, nullptr);
  CloseHandle(writer);
  EXPECT_EQ(all_lines(), "0001 0001|0002 0002|");
  // The capture can even be removed while it is being scanned.
  EXPECT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
  close_all();
  EXPECT_EQ(ErrorStatus, 0);
}

// The handles the process has open.
DWORD open_handles() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

TEST_F(WindowsFilesTest, OpeningsWithoutTheirMemoryAreRefusedWith8) {
  put(dir_ / "capture", "0001 0001\r\n");
  // A name past the old limit, which takes the long-path form.
  const fs::path deep = dir_ / std::string(120, 'a') / std::string(120, 'b');
  fs::create_directories(deep);
  put(deep / "capture", "0002 0002\r\n");
  testing::expect_refused_then(name_of(dir_ / "capture"), 0, open_handles);
  testing::expect_refused_then(name_of(deep / "capture"), 0, open_handles);
  testing::expect_refused_then(name_of(dir_ / "missing"), 2, open_handles);
}

TEST_F(WindowsFilesTest, PipeInputReadsLikeAFile) {
  const std::wstring pipe_name =
      L"\\\\.\\pipe\\quorvel-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe =
      CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // A line at a time, each once the one before has been read, so that
  // every read after the first finds the pipe empty and waits.
  const std::string lines[] = {"0001 0001\r\n", "0002 0003\r\n", "last"};
  std::atomic<int> lines_read{0};
  std::thread writer([&] {
    ConnectNamedPipe(pipe, nullptr);
    for (int i = 0; i < 3; ++i) {
      while (lines_read.load() < i) std::this_thread::yield();
      DWORD n = 0;
      WriteFile(pipe, lines[i].data(), static_cast<DWORD>(lines[i].size()), &n,
                nullptr);
    }
    CloseHandle(pipe);  // the reader then meets the end of the data
  });
  open(utf8_of(pipe_name));
  ASSERT_EQ(ErrorStatus, 0);
  std::string got;
  while (at_end(1) == kFalse) {
    got += std::string(read_line(1).view()) + "|";
    ++lines_read;
  }
  EXPECT_EQ(got, "0001 0001|0002 0003|last|");
  writer.join();
  close_all();
  EXPECT_EQ(ErrorStatus, 0);
}

TEST_F(WindowsFilesTest, LongFileKeepsItsPositionAcrossReadAheadPieces) {
  const std::string data = testing::long_capture();
  put(dir_ / "big", data);
  open(name_of(dir_ / "big"));
  EXPECT_EQ(testing::all_lines_of(1), data);
}

TEST_F(WindowsFilesTest, TwoFilesReadInTurnKeepTheirOwnPlaces) {
  const auto [first, second] = testing::two_captures();
  put(dir_ / "first", first);
  put(dir_ / "second", second);
  open(name_of(dir_ / "first"), 1);
  open(name_of(dir_ / "second"), 2);
  ASSERT_EQ(ErrorStatus, 0);
  EXPECT_EQ(testing::lines_read_in_turn(), std::make_pair(first, second));
  close_all();
  EXPECT_EQ(at_end(1), kTrue);
  EXPECT_EQ(ErrorStatus, 6);
}

// A fault put into one of the seams' system calls: after `skip` calls that
// go as they are, the next `times` fail with `error`, or move at most
// `most` bytes when error is 0.
struct CallFault {
  DWORD error = 0;
  DWORD most = 0;
  int times = 0;
  int skip = 0;
};
struct CallFaults {
  CallFault create, read, write, seek, close;
} call_faults;

// Whether the call goes on, perhaps cut to `count`; FALSE with the last
// error set for one that fails.
bool goes_on(CallFault& fault, DWORD& count) {
  if (fault.skip > 0) {
    --fault.skip;
    return true;
  }
  if (fault.times == 0) return true;
  --fault.times;
  if (fault.error == 0) {
    count = std::min(count, fault.most);
    return true;
  }
  SetLastError(fault.error);
  return false;
}
bool goes_on(CallFault& fault) {
  DWORD uncut = 0;
  return goes_on(fault, uncut);
}

HANDLE WINAPI faulty_create(LPCWSTR name, DWORD access, DWORD share,
                            LPSECURITY_ATTRIBUTES security, DWORD how,
                            DWORD flags, HANDLE model) {
  if (!goes_on(call_faults.create)) return INVALID_HANDLE_VALUE;
  return CreateFileW(name, access, share, security, how, flags, model);
}
BOOL WINAPI faulty_read(HANDLE file, LPVOID to, DWORD count, LPDWORD n,
                        LPOVERLAPPED at) {
  if (!goes_on(call_faults.read, count)) return FALSE;
  return ReadFile(file, to, count, n, at);
}
BOOL WINAPI faulty_write(HANDLE file, LPCVOID from, DWORD count, LPDWORD n,
                         LPOVERLAPPED at) {
  if (!goes_on(call_faults.write, count)) return FALSE;
  return WriteFile(file, from, count, n, at);
}
BOOL WINAPI faulty_seek(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER at,
                        DWORD how) {
  if (!goes_on(call_faults.seek)) return FALSE;
  return SetFilePointerEx(file, to, at, how);
}
BOOL WINAPI faulty_close(HANDLE file) {
  // The handle is closed whatever the call then reports, as a failed close
  // leaves nothing to close again.
  const BOOL closed = CloseHandle(file);
  return goes_on(call_faults.close) && closed;
}

// The production Windows seams with faults in their system calls, under
// the system host with small pieces and a small output buffer, so that
// every line takes several reads and the output several writes out.
class WindowsSeamFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_calls = {faulty_create, faulty_read, faulty_write, faulty_seek,
                     faulty_close};
    put(dir_ / "capture", testing::kSeamCapture);
  }
  void TearDown() override {
    windows_calls = WindowsCalls{};
    call_faults = CallFaults{};
  }

  // The seams over standard output to a file of the test's own.
  struct Seams {
    explicit Seams(HANDLE out) : sink(out) {}
    WindowsSink sink;
    ConsoleDisplay display{sink};
    WindowsFileSystem files;
    std::array<std::uint8_t, 16> buffer{};
    SystemHost host{{files, sink, display}, buffer, 4};
  };
  std::string capture() const { return name_of(dir_ / "capture"); }

  TempDir dir_;
};

struct SeamFaultCase {
  const char* name;
  CallFault read, write;
  // What the reading and printing of every line gives: the lines, the
  // bytes standard output receives, and the first failure recorded (62
  // when nothing failed, as the last line has no line end).
  std::string lines;
  std::string output;
  std::uint16_t first_error;
};

void PrintTo(const SeamFaultCase& c, std::ostream* os) { *os << c.name; }

class WindowsSeamTransferTest
    : public WindowsSeamFaultTest,
      public ::testing::WithParamInterface<SeamFaultCase> {};

TEST_P(WindowsSeamTransferTest, EachFaultGivesWhatTheRulesSay) {
  call_faults.read = GetParam().read;
  call_faults.write = GetParam().write;
  HANDLE out = new_file(dir_ / "out");
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  testing::SeamRun run;
  {
    Seams seams(out);
    run = testing::read_and_print_every_line(seams.host, capture());
  }
  CloseHandle(out);
  EXPECT_EQ(run.lines, GetParam().lines);
  EXPECT_EQ(slurp(dir_ / "out"), GetParam().output);
  EXPECT_EQ(run.first_error, GetParam().first_error);
}

const std::string& kLines = testing::kSeamLines;
const std::string& kPrinted = testing::kSeamPrinted;

INSTANTIATE_TEST_SUITE_P(
    Faults, WindowsSeamTransferTest,
    ::testing::Values(
        SeamFaultCase{"short_reads", {0, 1, 1000}, {}, kLines, kPrinted, 62},
        // Numbers the old platform shares pass through; Windows's own are
        // the read fault.
        SeamFaultCase{
            "ERROR_NOT_READY_on_read", {ERROR_NOT_READY, 0, 1}, {}, "", "", 21},
        SeamFaultCase{
            "ERROR_IO_DEVICE_on_read", {ERROR_IO_DEVICE, 0, 1}, {}, "", "", 30},
        // A pipe whose writer has gone has ended: no failure.
        SeamFaultCase{"ERROR_BROKEN_PIPE_on_read",
                      {ERROR_BROKEN_PIPE, 0, 1},
                      {},
                      "",
                      "",
                      0},
        // Ended in the middle of the second line: what was read stands.
        SeamFaultCase{"ERROR_HANDLE_EOF_after_two_reads",
                      {ERROR_HANDLE_EOF, 0, 1, 2},
                      {},
                      "0001 000|",
                      "0001 000",
                      62},
        SeamFaultCase{"short_writes", {}, {0, 3, 1000}, kLines, kPrinted, 62},
        // A full device takes no byte and reports no error: the write that
        // comes up short records 61.
        SeamFaultCase{"ERROR_DISK_FULL_on_write",
                      {},
                      {ERROR_DISK_FULL, 0, 1000},
                      kLines,
                      "",
                      61},
        SeamFaultCase{"ERROR_HANDLE_DISK_FULL_on_write",
                      {},
                      {ERROR_HANDLE_DISK_FULL, 0, 1000},
                      kLines,
                      "",
                      61},
        SeamFaultCase{"ERROR_WRITE_PROTECT_on_write",
                      {},
                      {ERROR_WRITE_PROTECT, 0, 1000},
                      kLines,
                      "",
                      19},
        // Failed once, the output stays failed: no later write goes out.
        SeamFaultCase{"ERROR_IO_DEVICE_once_on_write",
                      {},
                      {ERROR_IO_DEVICE, 0, 1},
                      kLines,
                      "",
                      29}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsSeamFaultTest, FailedOpensGiveTheirCodes) {
  const struct {
    DWORD error;
    std::uint16_t code;
  } cases[] = {{ERROR_SHARING_VIOLATION, 32},
               {ERROR_TOO_MANY_OPEN_FILES, 4},
               {ERROR_FILENAME_EXCED_RANGE, 3},
               {ERROR_NOT_ENOUGH_QUOTA, 31}};
  HANDLE out = new_file(dir_ / "out");
  {
    Seams seams(out);
    for (const auto& c : cases) {
      start_process(seams.host, "");
      call_faults.create = {c.error, 0, 1};
      open_for_input(String(capture()), 1, kDefaultRecordLength, kModeInput);
      EXPECT_EQ(ErrorStatus, c.code) << c.error;
      EXPECT_EQ(ChannelTable[0], 0) << c.error;
      // The next open goes as it is.
      ErrorStatus = 0;
      open_for_input(String(capture()), 1, kDefaultRecordLength, kModeInput);
      EXPECT_EQ(ErrorStatus, 0) << c.error;
      close_all();
    }
  }
  CloseHandle(out);
}

TEST_F(WindowsSeamFaultTest, FailedSeekAndCloseGiveTheirCodes) {
  HANDLE out = new_file(dir_ / "out");
  {
    Seams seams(out);
    start_process(seams.host, "");
    open_for_input(String(capture()), 1, kDefaultRecordLength, kModeInput);
    ASSERT_EQ(ErrorStatus, 0);
    const Handle handle = ChannelTable[0];
    // Past the bytes at hand, a move is a seek of the file.
    call_faults.seek = {ERROR_INVALID_PARAMETER, 0, 1};
    EXPECT_EQ(seams.host.move_from_current(handle, 100000), 25);
    EXPECT_EQ(seams.host.move_from_current(handle, 2), 0);
    std::uint8_t byte = 0;
    EXPECT_EQ(seams.host.read(handle, &byte, 1).count, 1);
    EXPECT_EQ(byte, '0');
    EXPECT_EQ(seams.host.move_from_current(handle, 100000), 0);
    call_faults.close = {ERROR_INVALID_HANDLE, 0, 1};
    close_all();
    EXPECT_EQ(ErrorStatus, 6);
    EXPECT_EQ(ChannelTable[0], 0);
  }
  CloseHandle(out);
}

// Standard output goes to `path` while `body` runs with a host of its own;
// the host is gone, and its output written out, when this returns.
template <typename Body>
void with_output_to(const fs::path& path, Body body) {
  HANDLE file = new_file(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE const saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  {
    WindowsHost host;
    start_process(host, "");
    body();
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(file);
}

TEST(WindowsHostTest, RedirectedOutputHoldsExactlyTheBytesWritten) {
  const TempDir dir;
  with_output_to(dir / "out", [] {
    print_line("");
    move_to_column(1);
    print_text("0001");
    move_to_column(1);
    print_text(std::string("\x1b[2J\0\xff\n", 7));
    print_line("end");
    // More than the buffer holds.
    for (int i = 0; i < 4; ++i) print_text(std::string(20000, 'z'));
  });
  const std::string got = slurp(dir / "out");
  const std::string expected =
      std::string("\r\n0001\x1b[2J\0\xff\nend\r\n", 18) +
      std::string(80000, 'z');
  EXPECT_EQ(got.substr(0, 40), expected.substr(0, 40));
  EXPECT_TRUE(got == expected) << got.size() << " bytes";
}

TEST(WindowsHostTest, OutputToAFullDeviceIsAShortWrite) {
  // Wine shows the machine's full device as a file of drive Z:.
  HANDLE full = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (full == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no full device here";
  CloseHandle(full);
  int first = -1, second = -1, third = -1;
  with_output_to(L"Z:\\dev\\full", [&] {
    print_text(std::string(30000, 'x'));  // gathered, not yet written
    print_text(std::string(30000, 'x'));
    first = ErrorStatus;
    print_text(std::string(30000, 'x'));  // makes room by writing: fails
    second = ErrorStatus;
    ErrorStatus = 0;
    print_text("again");
    third = ErrorStatus;
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 61);
  EXPECT_EQ(third, 61);
}

// Says the event was taken care of, so that the process goes on.
HANDLE console_event_seen = nullptr;
BOOL WINAPI keep_running(DWORD) {
  SetEvent(console_event_seen);
  return TRUE;
}

TEST(WindowsHostTest, CtrlCWritesOutWhatWasGathered) {
  // Handlers run last registered first: the host's, then this test's,
  // which keeps the process alive. Only a process with a console gets the
  // event (under Wine, one started on a terminal).
  if (GetConsoleWindow() == nullptr && !AllocConsole()) {
    GTEST_SKIP() << "no console to send the event through";
  }
  console_event_seen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl+C is not ignored
  ASSERT_TRUE(SetConsoleCtrlHandler(keep_running, TRUE));
  const TempDir dir;
  with_output_to(dir / "out", [] {
    print_line("gathered");
    print_text("0042");
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    ASSERT_EQ(WaitForSingleObject(console_event_seen, 10000), WAIT_OBJECT_0);
    print_text("after the event");  // the process is ending: not written
  });
  SetConsoleCtrlHandler(keep_running, FALSE);
  CloseHandle(console_event_seen);
  EXPECT_EQ(slurp(dir / "out"), "gathered\r\n0042");
}

TEST(WindowsHostTest, EndingEventOnAnotherThreadWritesEachByteOnce) {
  // The console's control handler writes out what is gathered while the
  // main flow goes on writing: every byte the main flow had written before
  // the event goes out, none twice, none out of order, and nothing after.
  const TempDir dir;
  HANDLE file = new_file(dir / "out");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string written;
  std::atomic<std::size_t> written_count{0};
  std::size_t before_event = 0;
  {
    OutputOn on(file);
    std::atomic<bool> ended{false};
    std::thread ender([&] {
      // Once the main flow has filled the buffer a few times over, so that
      // the event meets it between writes out and amid them.
      while (written_count.load() < 4 * kOutputBufferSize)
        std::this_thread::yield();
      before_event = written_count.load();
      on.sink.flush_for_ending();
      ended = true;
    });
    for (int i = 0; i < 2000000 && !ended.load(); ++i) {
      const std::string record = std::to_string(1000000 + i) + "\r\n";
      on.write(record);
      written += record;
      written_count = written.size();
    }
    ender.join();
    on.write("after the end");
    on.out.flush();
  }
  CloseHandle(file);
  const std::string got = slurp(dir / "out");
  ASSERT_GT(before_event, 0u);
  EXPECT_GE(got.size(), before_event);
  EXPECT_TRUE(got == written.substr(0, got.size()))
      << got.size() << " of " << written.size() << " bytes";
}

TEST(WindowsHostTest, SecondEndingEventWritesNothingMore) {
  // The first event's handler writes out what was gathered; the main flow
  // may go on gathering until the process ends, but a second event writes
  // none of that.
  const TempDir dir;
  HANDLE file = new_file(dir / "out");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    OutputOn on(file);
    on.write("gathered");
    on.sink.flush_for_ending();
    on.write("after the first event");
    on.sink.flush_for_ending();
    on.out.flush();
  }
  CloseHandle(file);
  EXPECT_EQ(slurp(dir / "out"), "gathered");
}

TEST(WindowsHostTest,
     EndingEventLeavesTheExitCodeToTheSystemWhenTheReaderHasGone) {
  // The system's default ends the process after the handler, with the
  // event's exit code; the reader's going, seen by the handler's write,
  // must not end it first with 0. Here the test plays the system, with
  // exit code 7.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        CreatePipe(&read_end, &write_end, nullptr, 0);
        CloseHandle(read_end);
        OutputOn on(write_end);
        on.write("gathered");
        on.sink.flush_for_ending();
        ExitProcess(7);
      },
      ::testing::ExitedWithCode(7), "");
}

// Reads the whole of a 4.5 MB capture, writing nothing, with standard
// output on a pipe of its own whose reader stays or has closed it; then
// ends the process with exit code 7.
[[noreturn]] void read_capture_with_output_to_a_pipe(bool reader_stays) {
  const TempDir dir;
  std::string capture;
  for (int i = 0; i < 10; ++i) capture += testing::long_capture();
  put(dir / "capture", capture);
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  CreatePipe(&read_end, &write_end, nullptr, 0);
  if (!reader_stays) CloseHandle(read_end);
  SetStdHandle(STD_OUTPUT_HANDLE, write_end);
  WindowsHost host;
  start_process(host, "");
  open_for_input(String(name_of(dir / "capture")), 1, kDefaultRecordLength,
                 kModeInput);
  if (ErrorStatus != 0) ExitProcess(3);
  while (at_end(1) == kFalse) read_line(1);
  close_all();
  ExitProcess(7);
}

TEST(WindowsHostTest, ReaderThatHasGoneIsSeenWhileNothingIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pipe's state tells, before a read: the scan ends within its first
  // MiB with exit code 0, as at a write.
  EXPECT_EXIT(read_capture_with_output_to_a_pipe(false),
              ::testing::ExitedWithCode(0), "");
  // A reader that is still there ends nothing.
  EXPECT_EXIT(read_capture_with_output_to_a_pipe(true),
              ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace quorvel::host
