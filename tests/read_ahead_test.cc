#include "host/common/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/common/system_host.h"
#include "host/memory/memory_machine.h"

namespace quorvel::host {
namespace {

// Output that goes nowhere, and counts the looks for a gone reader.
class NoSink final : public OutputSink {
 public:
  void look_for_reader(const SystemFile&, bool) override { ++looks; }
  int looks = 0;
  Written write_out(const std::uint8_t*, std::size_t count) override {
    return {0, count};
  }
  Transfer write_error(const std::uint8_t*, std::uint16_t count) override {
    return {0, count};
  }
  [[noreturn]] void end(std::uint8_t) override { std::abort(); }
};

struct StringSeams {
  MemoryFileSystem files;
  NoSink sink;
  NoDisplay display;
};

// The host of every system with files, over files in memory read ahead in
// 64 KiB pieces, so that the reads and moves served inline from its input
// window take turns with those the read-ahead serves.
class StringFilesHost final : private StringSeams, public SystemHost {
 public:
  StringFilesHost() : SystemHost({files, sink, display}, {}, 64 * 1024) {}
  // Only a seekable file can move outside the bytes at hand.
  Handle add(std::string data, std::size_t piece, bool seekable) {
    const std::string name = std::to_string(files.contents.size());
    files.contents[name] = std::make_shared<std::string>(std::move(data));
    files.shapes[name] = {piece, seekable};
    return open_for_reading(name).handle;
  }
  const ReadAhead& files_part() const { return read_ahead(); }
  int looks() const { return sink.looks; }
};

std::string data_of(std::size_t size, int seed) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) % 256);
  }
  return data;
}

// Reads `handle` to its end the way the line reader does: a one-byte look
// and a move back, then a chunk of up to 256 bytes of which only part is
// taken, and a move back over the rest.
std::string read_like_lines(Host& host, Handle handle,
                            std::size_t& moves_failed, int turn = 0) {
  std::string got;
  std::uint8_t chunk[256];
  for (;;) {
    Transfer t = host.read(handle, chunk, 1);
    if (t.error != 0 || t.count == 0) return got;
    if (host.move_from_current(handle, -1) != 0) ++moves_failed;
    t = host.read(handle, chunk, 256);
    if (t.count == 0) return got + "(the byte looked at is gone)";
    const std::size_t taken = 1 + (got.size() + turn) % t.count;
    got.append(reinterpret_cast<const char*>(chunk), taken);
    if (host.move_from_current(
            handle, -static_cast<std::int32_t>(t.count - taken)) != 0)
      ++moves_failed;
  }
}

TEST(ReadAheadTest, MovesBackOfTheLineReaderWorkOnInputThatCannotSeek) {
  for (std::size_t piece : {std::size_t{1000}, std::size_t{70000}}) {
    StringFilesHost host;
    const std::string data = data_of(300000, 1);
    const Handle file = host.add(data, piece, /*seekable=*/false);
    std::size_t moves_failed = 0;
    EXPECT_TRUE(read_like_lines(host, file, moves_failed) == data) << piece;
    EXPECT_EQ(moves_failed, 0u) << piece;
  }
}

TEST(ReadAheadTest, OutputLooksForItsReaderAtEveryFewReadsOfAFile) {
  // A file that never makes a read wait, read in pieces of 10 bytes: a
  // scan of it that writes nothing still sees a reader gone.
  StringFilesHost host;
  const Handle file = host.add(std::string(40 * 10, 'x'), 10, true);
  std::uint8_t bytes[10];
  for (int piece = 1; piece <= 40; ++piece) {
    ASSERT_EQ(host.read(file, bytes, sizeof bytes).count, 10);
    EXPECT_EQ(host.looks(), piece / ReadAhead::kReadsPerLook) << piece;
  }
}

TEST(ReadAheadTest, TwoFilesReadInTurnKeepTheirPlaces) {
  StringFilesHost host;
  const std::string first = data_of(200000, 2), second = data_of(150000, 3);
  const Handle a_file = host.add(first, 70000, true);
  const Handle b_file = host.add(second, 3000, false);
  std::string got_first, got_second;
  std::uint8_t chunk[100];
  for (;;) {
    const Transfer a = host.read(a_file, chunk, 37);
    got_first.append(reinterpret_cast<const char*>(chunk), a.count);
    const Transfer b = host.read(b_file, chunk, 100);
    got_second.append(reinterpret_cast<const char*>(chunk), b.count);
    if (b.count > 1) {  // and give one byte back
      ASSERT_EQ(host.move_from_current(b_file, -1), 0);
      got_second.pop_back();
    }
    if (a.count == 0 && b.count == 0) break;
  }
  EXPECT_TRUE(got_first == first);
  EXPECT_TRUE(got_second == second);
}

TEST(ReadAheadTest, MovesBeyondWhatIsAtHandSeekWhereTheFileCan) {
  StringFilesHost host;
  const std::string data = data_of(200000, 4);
  const Handle seekable = host.add(data, 70000, true);
  const Handle pipe = host.add(data, 70000, false);
  std::uint8_t byte[1];
  for (Handle h : {seekable, pipe}) {
    for (int i = 0; i < 150000; ++i) host.read(h, byte, 1);
  }
  EXPECT_EQ(host.files_part().position(seekable), 150000);
  EXPECT_EQ(host.move_from_current(seekable, -100000), 0);
  EXPECT_EQ(host.files_part().position(seekable), 50000);
  EXPECT_EQ(host.read(seekable, byte, 1).count, 1);
  EXPECT_EQ(byte[0], static_cast<std::uint8_t>(data[50000]));
  EXPECT_EQ(host.move_from_current(seekable, -60000), dos::kSeekError);
  EXPECT_EQ(host.move_from_current(pipe, -100000), dos::kSeekError);
  EXPECT_EQ(host.read(pipe, byte, 1).count, 1);  // still where it stood
  EXPECT_EQ(byte[0], static_cast<std::uint8_t>(data[150000]));
}

TEST(ReadAheadTest, ClosedAndUnknownHandlesAreBadHandles) {
  StringFilesHost host;
  const Handle file = host.add("abc", 10, true);
  EXPECT_EQ(file, ReadAhead::kFirstHandle);
  std::uint8_t byte[1];
  EXPECT_EQ(host.read(file, byte, 1).count, 1);
  EXPECT_EQ(host.close(file), 0);
  EXPECT_EQ(host.read(file, byte, 1).error, dos::kInvalidHandle);
  EXPECT_EQ(host.move_from_current(file, 0), dos::kInvalidHandle);
  EXPECT_EQ(host.close(file), dos::kInvalidHandle);
  for (Handle bad : {Handle{0}, Handle{1}, Handle{2}, Handle{4}, Handle{21},
                     kInvalidHandle}) {
    EXPECT_EQ(host.close(bad), dos::kInvalidHandle) << bad;
  }
  for (std::size_t i = 0; i < ReadAhead::kMostOpen; ++i) {
    EXPECT_EQ(host.add("x", 1, true), ReadAhead::kFirstHandle + i);
  }
  EXPECT_TRUE(host.files_part().full());
}

}  // namespace
}  // namespace quorvel::host
