#include "host/common/open_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/common/read_ahead_buffer.h"

namespace quorvel::host {
namespace {

// A file in memory, read ahead the way a host's file is: pieces of at most
// `piece` bytes come per read, as a pipe gives them, and only a seekable
// file can move outside the bytes at hand.
class StringFile : public ReadAheadFileBase<StringFile> {
 public:
  StringFile(std::string data, Handle number, std::size_t piece, bool seekable)
      : ReadAheadFileBase(number, seekable ? 0 : ReadAheadBuffer::kNoOffset),
        data_(std::move(data)),
        piece_(piece),
        seekable_(seekable) {}
  std::uint16_t close() { return 0; }

 private:
  friend class ReadAheadFileBase<StringFile>;
  std::uint16_t fill() {
    std::uint8_t* room = buffer_.room_for_piece();
    const std::size_t n =
        std::min({piece_, ReadAheadBuffer::kReadSize, data_.size() - at_});
    std::memcpy(room, data_.data() + at_, n);
    at_ += n;
    buffer_.piece_read(n);
    return 0;
  }
  std::uint16_t seek_to(std::int64_t target) {
    if (!seekable_ || target < 0) return dos::kSeekError;
    at_ = static_cast<std::size_t>(target);
    buffer_.restart_at(target);
    return 0;
  }

  std::string data_;
  std::size_t piece_;
  bool seekable_;
  std::size_t at_ = 0;  // where the next piece starts
};

// A host whose only files are StringFiles, so that the reads and moves
// served inline from its input window take turns with those it serves.
class StringFilesHost final : public Host {
 public:
  void add(std::string data, Handle number, std::size_t piece, bool seekable) {
    files_.put(
        files_.free_slot(),
        std::make_unique<StringFile>(std::move(data), number, piece, seekable));
  }
  OpenFiles<StringFile>& files() { return files_; }

  [[noreturn]] void end_process(std::uint8_t) override { std::abort(); }
  Opened open_for_reading(std::string_view) override {
    return {dos::kFileNotFound, kInvalidHandle};
  }
  std::uint16_t close(Handle handle) override { return files_.close(handle); }

 private:
  Transfer do_write(Handle, const std::uint8_t*, std::uint16_t) override {
    return {dos::kInvalidHandle, 0};
  }
  Transfer do_read(Handle handle, std::uint8_t* dest,
                   std::uint16_t count) override {
    return files_.read(handle, dest, count);
  }
  std::uint16_t do_move_from_current(Handle handle,
                                     std::int32_t offset) override {
    return files_.move_from_current(handle, offset);
  }
  Cursor do_cursor(std::uint8_t) override { return {}; }
  void do_set_cursor(std::uint8_t, Cursor) override {}

  OpenFiles<StringFile> files_{input_window()};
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

TEST(OpenFilesTest, MovesBackOfTheLineReaderWorkOnInputThatCannotSeek) {
  for (std::size_t piece : {std::size_t{1000}, std::size_t{70000}}) {
    StringFilesHost host;
    const std::string data = data_of(300000, 1);
    host.add(data, 5, piece, /*seekable=*/false);
    std::size_t moves_failed = 0;
    EXPECT_TRUE(read_like_lines(host, 5, moves_failed) == data) << piece;
    EXPECT_EQ(moves_failed, 0u) << piece;
  }
}

TEST(OpenFilesTest, TwoFilesReadInTurnKeepTheirPlaces) {
  StringFilesHost host;
  const std::string first = data_of(200000, 2), second = data_of(150000, 3);
  host.add(first, 5, 70000, true);
  host.add(second, 6, 3000, false);
  std::string got_first, got_second;
  std::uint8_t chunk[100];
  for (;;) {
    const Transfer a = host.read(5, chunk, 37);
    got_first.append(reinterpret_cast<const char*>(chunk), a.count);
    const Transfer b = host.read(6, chunk, 100);
    got_second.append(reinterpret_cast<const char*>(chunk), b.count);
    if (b.count > 1) {  // and give one byte back
      ASSERT_EQ(host.move_from_current(6, -1), 0);
      got_second.pop_back();
    }
    if (a.count == 0 && b.count == 0) break;
  }
  EXPECT_TRUE(got_first == first);
  EXPECT_TRUE(got_second == second);
}

TEST(OpenFilesTest, MovesBeyondWhatIsAtHandSeekWhereTheFileCan) {
  StringFilesHost host;
  const std::string data = data_of(200000, 4);
  host.add(data, 5, 70000, true);
  host.add(data, 6, 70000, false);
  std::uint8_t byte[1];
  for (Handle h : {Handle{5}, Handle{6}}) {
    for (int i = 0; i < 150000; ++i) host.read(h, byte, 1);
  }
  EXPECT_EQ(host.move_from_current(5, -100000), 0);
  EXPECT_EQ(host.read(5, byte, 1).count, 1);
  EXPECT_EQ(byte[0], static_cast<std::uint8_t>(data[50000]));
  EXPECT_EQ(host.move_from_current(6, -100000), dos::kSeekError);
  EXPECT_EQ(host.read(6, byte, 1).count, 1);  // still where it stood
  EXPECT_EQ(byte[0], static_cast<std::uint8_t>(data[150000]));
}

TEST(OpenFilesTest, ClosedAndUnknownHandlesAreBadHandles) {
  StringFilesHost host;
  host.add("abc", 5, 10, true);
  std::uint8_t byte[1];
  EXPECT_EQ(host.read(5, byte, 1).count, 1);
  EXPECT_EQ(host.close(5), 0);
  EXPECT_EQ(host.read(5, byte, 1).error, dos::kInvalidHandle);
  EXPECT_EQ(host.move_from_current(5, 0), dos::kInvalidHandle);
  EXPECT_EQ(host.close(5), dos::kInvalidHandle);
  EXPECT_EQ(host.close(7), dos::kInvalidHandle);
  for (std::size_t i = 0; i < OpenFiles<StringFile>::kMostOpen; ++i) {
    host.add("x", static_cast<Handle>(10 + i), 1, true);
  }
  EXPECT_EQ(host.files().free_slot(), OpenFiles<StringFile>::kNoSlot);
}

}  // namespace
}  // namespace quorvel::host
