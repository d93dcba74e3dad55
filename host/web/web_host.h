// The machine the program runs on in a web page: the one file the user
// picked, read through the Web Worker in large pieces; standard output
// gathered for "Save output" and shown on a 25x80 text screen, which is the
// display and so has the cursor; and batches of both posted to the page a
// few times a second, never once per progress value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/common/read_ahead.h"
#include "host/common/text_screen.h"
#include "host/host.h"
#include "host/web/picked_file.h"
#include "host/web/worker_link.h"

namespace quorvel::host {

class WebHost final : public Host {
 public:
  static constexpr std::size_t kOutputSize = 1024 * 1024;
  // Each piece of the file is one read of the browser's, whose cost is
  // mostly its own: few large ones read a file fastest.
  static constexpr std::size_t kPieceSize = 8 * 1024 * 1024;
  // How long the page may go without a batch while the scan runs.
  static constexpr double kBatchIntervalMs = 250;

  // `picked_name` is the picked file's name, as UTF-8, and the command
  // tail: the file opens by the name the program asks for with that tail,
  // and by no other: the name without its leading blanks and tabs, or
  // capture.txt for a name of blanks and tabs only. It is read in pieces of
  // `piece_size` bytes.
  WebHost(WorkerLink& worker, std::string_view picked_name,
          std::size_t piece_size = kPieceSize);

  [[noreturn]] void end_process(std::uint8_t code) override;
  Opened open_for_reading(std::string_view name) override;
  std::uint16_t close(Handle handle) override;

 private:
  Transfer do_write(Handle handle, const std::uint8_t* bytes,
                    std::uint16_t count) override;
  Transfer do_read(Handle handle, std::uint8_t* dest,
                   std::uint16_t count) override;
  std::uint16_t do_move_from_current(Handle handle,
                                     std::int32_t offset) override;
  Cursor do_cursor(std::uint8_t page) override;
  void do_set_cursor(std::uint8_t page, Cursor position) override;

  // The screen catches up with the bytes written so far.
  void show_written();
  // The bytes written so far go to the worker; the buffer starts again.
  void hand_over_output();
  void post_batch_if_due();
  void post_batch();

  WorkerLink& worker_;
  const std::string picked_name_;
  TextScreen screen_;
  std::array<std::uint8_t, kOutputSize> output_;
  // Bytes of output_ before this are on the screen.
  const std::uint8_t* shown_ = output_.data();
  ReadAhead files_;
  std::int64_t bytes_read_ = 0;  // the furthest any file has been read
  double last_batch_ms_;
  std::u16string rows_;  // the screen as the page shows it
};

}  // namespace quorvel::host
