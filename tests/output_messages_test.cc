// Standard output that takes its bytes as messages, each no larger than the
// stream allows: a message refused as too large goes again in half as many
// bytes, down to 512, and the size that went is kept. A reader of the
// messages in order gets the bytes a file would, none lost and none twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/output.h"

namespace quorvel::host {
namespace {

// Takes messages of at most `most` bytes; a larger one is refused whole.
class MessageSink final : public OutputSink {
 public:
  explicit MessageSink(std::size_t most) : most_(most) {}
  Written write_out(const std::uint8_t* bytes, std::size_t count) override {
    if (count > most_) {
      ++refused;
      return {dos::kWriteFault, 0, Written::Stop::kTooLarge};
    }
    received.append(reinterpret_cast<const char*>(bytes), count);
    messages.push_back(count);
    return {0, count};
  }
  Transfer write_error(const std::uint8_t*, std::uint16_t count) override {
    return {0, count};
  }
  [[noreturn]] void end(std::uint8_t) override { std::abort(); }

  std::string received;
  std::vector<std::size_t> messages;
  int refused = 0;

 private:
  const std::size_t most_;
};

std::string text_of(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7);
  return text;
}

// Writes `text` in writes of `piece` bytes through an output gathered in
// `buffer` bytes (0: none), and writes it all out.
struct Written {
  std::vector<Transfer> results;
  std::size_t message_size = 0;
};
Written write_through(MessageSink& sink, const std::string& text,
                      std::size_t buffer, std::size_t piece) {
  OutputWindow window;
  std::vector<std::uint8_t> bytes(buffer);
  Written run;
  {
    Output output(sink, window, bytes);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const auto count =
          static_cast<std::uint16_t>(std::min(piece, text.size() - at));
      run.results.push_back(output.write(
          reinterpret_cast<const std::uint8_t*>(text.data()) + at, count));
    }
    output.flush();
    run.message_size = output.message_size();
  }
  return run;
}

struct Case {
  std::size_t most;    // the largest message the stream takes
  std::size_t buffer;  // the output's buffer
  std::size_t piece;   // each write
  std::size_t kept;    // the message size kept (SIZE_MAX: none)
};

class MessageSizesTest : public ::testing::TestWithParam<Case> {};

TEST_P(MessageSizesTest, MessagesGiveTheBytesOfAFileInPiecesThatFit) {
  const Case c = GetParam();
  const std::string text = text_of(3 * c.buffer + 1000);
  MessageSink sink(c.most);
  const Written run = write_through(sink, text, c.buffer, c.piece);
  EXPECT_EQ(sink.received, text);
  for (const Transfer& result : run.results) EXPECT_EQ(result.error, 0);
  EXPECT_EQ(run.message_size, c.kept);
  // The size that went is kept: every message but a gathering's last is of
  // that size, and only the first large ones were refused.
  int halvings = 0;
  for (std::size_t size = c.buffer; size > c.kept; size /= 2) ++halvings;
  EXPECT_EQ(sink.refused, halvings);
  for (std::size_t size : sink.messages) EXPECT_LE(size, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MessageSizesTest,
    ::testing::Values(
        // A stream that takes the whole buffer: nothing is cut.
        Case{1 << 20, 1 << 20, 65535, SIZE_MAX},
        // A Unix socket's send buffer of 212,992 bytes.
        Case{212992 - 32, 1 << 20, 65535, 128 * 1024},
        Case{65536, 1 << 20, 1000, 65536}, Case{65535, 1 << 20, 1000, 32768},
        Case{4096, 65536, 9, 4096}, Case{1023, 65536, 9, 512},
        Case{512, 65536, 65535, 512}));

TEST(OutputMessagesTest, AStreamThatTakesNo512ByteMessageFailsAsAnyWrite) {
  const std::string text = text_of(5000);
  MessageSink sink(511);
  const Written run = write_through(sink, text, 4096, 100);
  EXPECT_EQ(sink.received, "");
  // The failure is reported from the write that made room, and every one
  // after it.
  ASSERT_FALSE(run.results.empty());
  EXPECT_EQ(run.results.back().error, dos::kWriteFault);
  EXPECT_EQ(run.message_size, 512u);
}

TEST(OutputMessagesTest, WithoutABufferEachWriteGoesOutWholeInMessages) {
  const std::string text = text_of(65535 * 2);
  MessageSink sink(3000);
  const Written run = write_through(sink, text, 0, 65535);
  EXPECT_EQ(sink.received, text);
  for (const Transfer& result : run.results) {
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.count, 65535);
  }
  EXPECT_EQ(run.message_size, 2047u);
}

}  // namespace
}  // namespace quorvel::host
