#include "host/posix/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "child_process.h"
#include "host/posix/posix_calls.h"
#include "host_file_cases.h"
#include "routing_cases.h"
#include "runtime/console_output.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"

namespace quorvel::host {
namespace {

using namespace quorvel::runtime;

// A folder of the test's own, removed with what it holds when the test
// ends. Children end without unwinding, so only the test removes it.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/quorvel-host-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts `body` in a child whose standard output is `fd`, closed here; gives
// the child's process id. The host takes over the process's standard
// streams, so each case gets a process of its own.
pid_t start_child(int fd, const std::function<void()>& body) {
  // What this process has buffered is not the child's to write.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    close(fd);
    body();
    _exit(99);  // body must end the process itself
  }
  close(fd);
  return pid;
}

// Waits for the child to end; gives its exit status, 128 + the signal's
// number when a signal ended it.
int status_of(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return quorvel::testing::shell_status(status);
}

// Runs `body` in a child whose standard output is `stdout_path`; gives its
// exit status.
int in_child(const std::string& stdout_path,
             const std::function<void()>& body) {
  return status_of(start_child(
      open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), body));
}

// All that can be read from `fd` until its end; closes it.
std::string read_all(int fd) {
  std::string got;
  char bytes[4096];
  for (ssize_t n; (n = read(fd, bytes, sizeof bytes)) > 0;) {
    got.append(bytes, static_cast<std::size_t>(n));
  }
  close(fd);
  return got;
}

// The POSIX host's parts over files of the test's own as standard output
// and standard error, for the routing table's cases.
class PosixRoutingTest : public ::testing::TestWithParam<testing::RoutingCase>,
                         public testing::RoutingRig {
 protected:
  Host& host() override { return host_; }
  std::string file_name() override {
    std::ofstream(dir_ / "f", std::ios::binary) << "0001 0001\r\n";
    return dir_ / "f";
  }
  std::string output_so_far() override { return slurp(dir_ / "out"); }

 private:
  // Closed once the parts over them are gone.
  struct Descriptor {
    explicit Descriptor(const std::string& path)
        : fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
    ~Descriptor() { close(fd); }
    const int fd;
  };
  TempDir dir_;
  Descriptor out_{dir_ / "out"};
  Descriptor error_{dir_ / "error"};
  PosixSink sink_{out_.fd, error_.fd};
  TerminalDisplay display_{false};
  PosixFileSystem files_;
  SystemHost host_{
      {files_, sink_, display_}, sink_.buffer(), PosixHost::kPieceSize};
};

TEST_P(PosixRoutingTest, GivesWhatEveryHostGives) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Routing, PosixRoutingTest, testing::routing_cases(),
                         testing::routing_case_name);

TEST(PosixHostTest, RedirectedOutputHoldsExactlyTheBytesWritten) {
  const TempDir dir;
  const int status = in_child(dir / "out", [] {
    PosixHost host;
    start_process(host, "");
    print_line("");
    move_to_column(1);
    print_text("0001");
    move_to_column(1);
    print_text(std::string("\x1b[2J\0\xff", 6));
    print_line("end");
    terminate();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slurp(dir / "out"), std::string("\r\n0001\x1b[2J\0\xff"
                                            "end\r\n",
                                            17));
}

// Prints `text`, in as many pieces as a string value's
// length takes; the error status is the first piece's that recorded one.
void print_bytes(std::string_view text) {
  int first_error = 0;
  for (std::size_t at = 0; at < text.size(); at += 65535) {
    print_text(text.substr(at, 65535));
    if (first_error == 0) first_error = ErrorStatus;
  }
  ErrorStatus = static_cast<std::uint16_t>(first_error);
}

TEST(PosixHostTest, OutputToAFullDeviceIsAShortWrite) {
  const int status = in_child("/dev/full", [] {
    PosixHost host;
    start_process(host, "");
    // Gathered, not yet written.
    print_bytes(std::string(PosixSink::kBufferSize - 1, 'x'));
    const int first = ErrorStatus;
    print_text("more");  // makes room by writing, which fails
    const int second = ErrorStatus;
    ErrorStatus = 0;
    print_text("again");
    _exit(first == 0 && second == 61 && ErrorStatus == 61 ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
}

// A child's body: gathers a line and a progress value, then gets the
// signal.
void gather_then_get(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  PosixHost host;
  start_process(host, "");
  print_line("gathered");
  print_text("0042");
  kill(getpid(), signal_number);
  _exit(1);
}

TEST(PosixHostTest, EndingSignalWritesWhatIsGatheredFirst) {
  const TempDir dir;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const int status =
        in_child(dir / "out", [&] { gather_then_get(signal_number); });
    EXPECT_EQ(status, 128 + signal_number);
    EXPECT_EQ(slurp(dir / "out"), "gathered\r\n0042");
  }
}

TEST(PosixHostTest, EndingSignalWritesWhatIsGatheredToAPipeOrSocket) {
  // Where a write cannot wait: the pipe's or the socket's free room.
  for (const bool socket : {false, true}) {
    int ends[2];
    ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends),
              0);
    const int reader = socket ? ends[1] : ends[0];
    const int writer = socket ? ends[0] : ends[1];
    const pid_t pid = start_child(writer, [reader] {
      close(reader);
      gather_then_get(SIGTERM);
    });
    EXPECT_EQ(status_of(pid), 128 + SIGTERM) << socket;
    EXPECT_EQ(read_all(reader), "gathered\r\n0042") << socket;
  }
}

// A fault put into the seams' reads or writes: the next `times` calls fail
// with `error`, or move at most `most` bytes when error is 0.
struct CallFault {
  int error = 0;
  std::size_t most = 0;
  int times = 0;
};
CallFault read_fault;
CallFault write_fault;

// Whether the call goes on, perhaps cut to `count`; -1 with errno set for
// one that fails.
bool goes_on(CallFault& fault, std::size_t& count) {
  if (fault.times == 0) return true;
  --fault.times;
  if (fault.error == 0) {
    count = std::min(count, fault.most);
    return true;
  }
  errno = fault.error;
  return false;
}
ssize_t faulty_read(int fd, void* to, std::size_t count) {
  return goes_on(read_fault, count) ? ::read(fd, to, count) : -1;
}
ssize_t faulty_write(int fd, const void* from, std::size_t count) {
  return goes_on(write_fault, count) ? ::write(fd, from, count) : -1;
}

// Standard output's two ends, reader first: a pipe, or a Unix stream socket.
void output_ends(bool socket, int (&ends)[2]) {
  ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
  if (socket) std::swap(ends[0], ends[1]);
}

TEST(PosixHostTest, EndingSignalWritesToAMessageSocketInMessagesThatFit) {
  // More than one message of the socket's takes: the handler halves the
  // message, as the main flow does, and what goes is the gathered bytes'
  // first part, with none lost between messages.
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  const int send_buffer = 64 * 1024;  // the system doubles it
  ASSERT_EQ(setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &send_buffer,
                       sizeof send_buffer),
            0);
  std::string gathered(300000, '\0');
  for (std::size_t i = 0; i < gathered.size(); ++i)
    gathered[i] = static_cast<char>('a' + i % 23);
  const pid_t pid = start_child(ends[0], [&] {
    close(ends[1]);
    std::signal(SIGTERM, SIG_DFL);
    PosixHost host;
    start_process(host, "");
    print_bytes(gathered);
    kill(getpid(), SIGTERM);
    _exit(1);
  });
  EXPECT_EQ(status_of(pid), 128 + SIGTERM);
  std::string got;
  std::string message(1 << 20, '\0');
  for (ssize_t n; (n = recv(ends[1], message.data(), message.size(), 0)) > 0;)
    got.append(message, 0, static_cast<std::size_t>(n));
  close(ends[1]);
  EXPECT_GT(got.size(), 0u);
  EXPECT_EQ(got, gathered.substr(0, got.size()));
}

// Linux's own: a process's state in /proc, and a pipe's size set with
// F_SETPIPE_SZ.
#if defined(__linux__)
// Waits, for a minute at most, until the process sleeps: here, in a write
// that waits for its reader.
bool sleeps(pid_t pid) {
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  for (int waited = 0; waited < 3000; ++waited) {
    std::string stat = slurp(stat_path);
    const auto after_name = stat.rfind(") ");
    if (after_name != std::string::npos && stat[after_name + 2] == 'S') {
      return true;
    }
    usleep(20000);
  }
  return false;
}

// The child's exit status once it ends, or -1 when it has not ended within
// `seconds`: it is then killed.
int status_within(pid_t pid, int seconds) {
  for (int waited = 0; waited < seconds * 50; ++waited) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return quorvel::testing::shell_status(status);
    }
    usleep(20000);
  }
  kill(pid, SIGKILL);
  status_of(pid);
  return -1;
}

TEST(LinuxOnlyHostTest, ReaderThatClosesDuringAWaitForInputEndsTheProcess) {
  // The input a pipe that stays silent: the read ahead waits in poll, and
  // standard output's reader closes during the wait, which poll reports as
  // an error of a pipe and a hang-up of a socket.
  for (const bool socket : {false, true}) {
    int ends[2];
    output_ends(socket, ends);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t pid = start_child(ends[1], [&] {
      close(ends[0]);
      close(input[1]);
      PosixHost host;
      start_process(host, "");
      open_for_input(String("/dev/fd/" + std::to_string(input[0])), 1,
                     kDefaultRecordLength, kModeInput);
      at_end(1);
      _exit(1);  // the input ended, which it never does here
    });
    close(input[0]);
    ASSERT_TRUE(sleeps(pid));
    close(ends[0]);
    EXPECT_EQ(status_within(pid, 5), 0) << socket;
    close(input[1]);
  }
}

TEST(LinuxOnlyHostTest, ReaderGoneAfterAFailedWriteIsSeenDuringTheWait) {
  // The write out before the open fails with ENOBUFS, which says nothing
  // of the reader; the reader has gone, and the wait on a silent input
  // still sees it.
  int ends[2];
  output_ends(false, ends);
  close(ends[0]);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = start_child(ends[1], [&] {
    close(input[1]);
    posix_calls.write = faulty_write;
    write_fault = {ENOBUFS, 0, 1};
    PosixHost host;
    start_process(host, "");
    print_text("gathered");
    open_for_input(String("/dev/fd/" + std::to_string(input[0])), 1,
                   kDefaultRecordLength, kModeInput);
    if (ErrorStatus != 0 || write_fault.times != 0) _exit(2);
    at_end(1);
    _exit(1);
  });
  close(input[0]);
  EXPECT_EQ(status_within(pid, 5), 0);
  close(input[1]);
}

TEST(LinuxOnlyHostTest,
     EndingSignalWritesNothingAWriteInFlightMayHaveDelivered) {
  // A pipe of one page, which the write of the gathered bytes fills: the
  // signal comes while that write waits, and the reader gets exactly what
  // the write delivered, no byte again.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int room = fcntl(ends[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(room, 0);
  const std::string gathered(PosixSink::kBufferSize, 'a');
  const pid_t pid = start_child(ends[1], [&] {
    close(ends[0]);
    std::signal(SIGTERM, SIG_DFL);
    PosixHost host;
    start_process(host, "");
    print_bytes(std::string_view(gathered).substr(0, gathered.size() - 1));
    print_text("a");  // fills the buffer, which goes out
    print_text("after");
    _exit(1);
  });
  ASSERT_TRUE(sleeps(pid));
  kill(pid, SIGTERM);
  EXPECT_EQ(status_of(pid), 128 + SIGTERM);
  EXPECT_EQ(read_all(ends[0]), gathered.substr(0, room));
}
#endif

TEST(PosixHostTest, ReaderGoneBeforeAWriteOutEndsTheProcessThere) {
  // The open writes out what was gathered, and that write finds the
  // reader gone: nothing after it runs.
  for (const bool socket : {false, true}) {
    int ends[2];
    output_ends(socket, ends);
    close(ends[0]);
    const pid_t pid = start_child(ends[1], [] {
      PosixHost host;
      start_process(host, "");
      print_text("gathered");
      open_for_input(String("missing.txt"), 1, kDefaultRecordLength,
                     kModeInput);
      _exit(1);
    });
    EXPECT_EQ(status_of(pid), 0) << socket;
  }
}

TEST(PosixHostTest, EndingSignalEndsAtOnceWhenThePipeIsFull) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string other(4096, 'z');
  std::size_t filled = 0;
  for (ssize_t n; (n = write(ends[1], other.data(), other.size())) > 0;) {
    filled += static_cast<std::size_t>(n);
  }
  fcntl(ends[1], F_SETFL, 0);
  const pid_t pid = start_child(ends[1], [&] {
    close(ends[0]);
    std::signal(SIGTERM, SIG_DFL);
    PosixHost host;
    start_process(host, "");
    print_text("gathered");
    kill(getpid(), SIGTERM);
    _exit(1);
  });
  EXPECT_EQ(status_of(pid), 128 + SIGTERM);
  EXPECT_EQ(read_all(ends[0]), std::string(filled, 'z'));
}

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

// The production POSIX seams with faults in their system calls, under the
// system host with small pieces and a small output buffer, so that every
// line takes several reads and the output several writes out.
class PosixSeamFaultTest : public ::testing::TestWithParam<SeamFaultCase> {
 protected:
  void SetUp() override {
    posix_calls.read = faulty_read;
    posix_calls.write = faulty_write;
    read_fault = GetParam().read;
    write_fault = GetParam().write;
    std::ofstream(dir_ / "capture", std::ios::binary) << testing::kSeamCapture;
  }
  void TearDown() override { posix_calls = PosixCalls{}; }

  TempDir dir_;
};

TEST_P(PosixSeamFaultTest, EachFaultGivesWhatTheRulesSay) {
  const int out = ::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT, 0644);
  const int error = ::open((dir_ / "error").c_str(), O_WRONLY | O_CREAT, 0644);
  testing::SeamRun run;
  {
    PosixSink sink(out, error);
    TerminalDisplay display(false);
    PosixFileSystem files;
    std::array<std::uint8_t, 16> buffer{};
    SystemHost host({files, sink, display}, buffer, 4);
    run = testing::read_and_print_every_line(host, dir_ / "capture");
  }
  close(out);
  close(error);
  EXPECT_EQ(run.lines, GetParam().lines);
  EXPECT_EQ(slurp(dir_ / "out"), GetParam().output);
  EXPECT_EQ(run.first_error, GetParam().first_error);
}

const std::string& kLines = testing::kSeamLines;
const std::string& kPrinted = testing::kSeamPrinted;

INSTANTIATE_TEST_SUITE_P(
    Faults, PosixSeamFaultTest,
    ::testing::Values(
        SeamFaultCase{"short_reads", {0, 1, 1000}, {}, kLines, kPrinted, 62},
        SeamFaultCase{"EINTR_on_read", {EINTR, 0, 3}, {}, kLines, kPrinted, 62},
        // A file the program opens is never non-blocking: EAGAIN is only
        // reported, as any other failure.
        SeamFaultCase{"EAGAIN_on_read", {EAGAIN, 0, 1}, {}, "", "", 30},
        SeamFaultCase{"EIO_on_read", {EIO, 0, 1}, {}, "", "", 30},
        SeamFaultCase{"short_writes", {}, {0, 3, 1000}, kLines, kPrinted, 62},
        SeamFaultCase{
            "EINTR_on_write", {}, {EINTR, 0, 3}, kLines, kPrinted, 62},
        // Someone made the stream non-blocking: the write waits, as it
        // would have.
        SeamFaultCase{
            "EAGAIN_on_write", {}, {EAGAIN, 0, 3}, kLines, kPrinted, 62},
        // A full device takes no byte and reports no error: the write that
        // comes up short records 61.
        SeamFaultCase{"ENOSPC_on_write", {}, {ENOSPC, 0, 1000}, kLines, "", 61},
        SeamFaultCase{"EIO_on_write", {}, {EIO, 0, 1000}, kLines, "", 29}),
    [](const auto& info) { return std::string(info.param.name); });

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { start_process(host_, ""); }
  void open(const std::string& name) {
    open_for_input(String(name), 1, kDefaultRecordLength, kModeInput);
  }
  TempDir dir_;
  PosixHost host_;
};

TEST_F(PosixFilesTest, FailedOpensGiveTheOldCodes) {
  std::ofstream(dir_ / "file") << "x";
  mkdir((dir_ / "folder").c_str(), 0755);
  const struct {
    std::string name;
    std::uint16_t code;
  } cases[] = {{dir_ / "missing", 2},
               {dir_ / "nowhere/missing", 3},
               {dir_ / "file/x", 3},
               {dir_ / "folder", 5},
               {dir_ / std::string(300, 'n'), 3},
               {dir_ / ("file" + std::string(1, '\0') + "x"), 2}};
  for (const auto& c : cases) {
    open(c.name);
    EXPECT_EQ(ErrorStatus, c.code) << c.name;
    EXPECT_EQ(ChannelTable[0], 0);
  }
}

// Linux's own: the descriptors the process has open, counted in /proc,
// and a pipe opened by its name there.
#if defined(__linux__)
int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

TEST_F(PosixFilesTest, OpeningsWithoutTheirMemoryAreRefusedWith8) {
  std::ofstream(dir_ / "capture") << "0001 0001\r\n";
  testing::expect_refused_then(dir_ / "capture", 0, open_descriptors);
  testing::expect_refused_then(dir_ / "nowhere/missing", 3, open_descriptors);
  testing::expect_refused_then(dir_ / "missing", 2, open_descriptors);
}

TEST_F(PosixFilesTest, PipeInputReadsLikeAFile) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const std::string data = "0001 0001\r\n0002 0003\r\nlast";
  ASSERT_EQ(write(p[1], data.data(), data.size()),
            static_cast<ssize_t>(data.size()));
  close(p[1]);
  open("/proc/self/fd/" + std::to_string(p[0]));
  close(p[0]);
  ASSERT_EQ(ErrorStatus, 0);
  EXPECT_EQ(ChannelTable[0], ReadAhead::kFirstHandle);  // the first file's
  std::string lines;
  while (at_end(1) == kFalse) lines += std::string(read_line(1).view()) + "|";
  EXPECT_EQ(lines, "0001 0001|0002 0003|last|");
  close_all();
  EXPECT_EQ(ErrorStatus, 0);
}
#endif

TEST_F(PosixFilesTest, LongFileKeepsItsPositionAcrossReadAheadPieces) {
  const std::string data = testing::long_capture();
  std::ofstream(dir_ / "big", std::ios::binary) << data;
  open(dir_ / "big");
  EXPECT_EQ(testing::all_lines_of(1), data);
}

TEST_F(PosixFilesTest, TwoFilesReadInTurnKeepTheirOwnPlaces) {
  const auto [first, second] = testing::two_captures();
  std::ofstream(dir_ / "first", std::ios::binary) << first;
  std::ofstream(dir_ / "second", std::ios::binary) << second;
  open(dir_ / "first");
  open_for_input(String(dir_ / "second"), 2, kDefaultRecordLength, kModeInput);
  ASSERT_EQ(ErrorStatus, 0);
  EXPECT_EQ(testing::lines_read_in_turn(), std::make_pair(first, second));
  close_all();
  EXPECT_EQ(at_end(1), kTrue);  // a closed channel, so nothing to read
  EXPECT_EQ(ErrorStatus, 6);
}

TEST(PosixHostTest, TerminalShowsWhatWasWrittenBeforeEachReadAhead) {
  // A regular file never makes a read wait, so nothing else would write
  // the progress value out while a long scan goes on.
  const TempDir dir;
  std::ofstream(dir / "f") << "0001 0002\r\n";
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string screen_name = ptsname(terminal);
  const pid_t pid = fork();
  if (pid == 0) {
    const int screen = open(screen_name.c_str(), O_RDWR | O_NOCTTY);
    dup2(screen, 1);
    PosixHost host;
    start_process(host, "");
    open_for_input(String(dir / "f"), 1, kDefaultRecordLength, kModeInput);
    print_text("0042");
    at_end(1);         // the first read ahead
    for (;;) pause();  // a scan still going on
  }
  std::string shown;
  // A minute at most: the machine may be loaded.
  for (int waited = 0; waited < 600 && shown.find("0042") == std::string::npos;
       ++waited) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 100) == 1) {
      char bytes[64];
      const ssize_t n = read(terminal, bytes, sizeof bytes);
      if (n > 0) shown.append(bytes, static_cast<std::size_t>(n));
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(terminal);
  EXPECT_NE(shown.find("0042"), std::string::npos) << shown;
}

TEST(PosixHostTest, FilesNeverGetTheStandardHandles) {
  const TempDir dir;
  std::ofstream(dir / "f") << "0001 0001\r\n";
  const int status = in_child("/dev/null", [&] {
    close(0);
    close(1);
    close(2);
    PosixHost host;
    start_process(host, "");
    open_for_input(String(dir / "f"), 1, kDefaultRecordLength, kModeInput);
    // The file took none of the descriptors: all three are still closed.
    bool clear = ErrorStatus == 0;
    for (const int fd : {0, 1, 2}) clear = clear && fcntl(fd, F_GETFD) < 0;
    const bool reads = read_line(1).view() == "0001 0001";
    print_text("x");  // standard output is closed
    _exit(clear && reads && ErrorStatus == 6 ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quorvel::host
