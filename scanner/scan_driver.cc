#include "scanner/scan_driver.h"

#include <string_view>

#include "runtime/console_output.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"
#include "scanner/scan_loop.h"
#include "scanner/scan_pieces.h"

namespace quorvel::scanner {

namespace {
using namespace quorvel::runtime;

constexpr std::string_view kBanner =
    "The Quorvel Locater, courtesy of Tandrick Enterprises";
constexpr std::string_view kDefaultCaptureName = "capture.txt";
constexpr std::string_view kEraseText = "    ";
}  // namespace

void run_scan() {
  String capture_name;
  ScanValues values;

  print_line("");
  print_line(kBanner);
  print_line("");

  assign(capture_name, command_tail());
  if (capture_name.empty()) assign(capture_name, String(kDefaultCaptureName));

  open_for_input(capture_name, kChannel, kDefaultRecordLength, kModeInput);
  // A large regular file's lines, on every core where the outcome is the
  // loop's; the loop goes on from the first line they leave.
  scan_in_pieces();

  do {
    scan_lines_at_hand(values);
  } while (scan_line(values));

  move_to_column(kProgressColumn);
  print_text(kEraseText);
  close_all();
  terminate();
}

}  // namespace quorvel::scanner
