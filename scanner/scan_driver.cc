#include "scanner/scan_driver.h"

#include <string_view>

#include "runtime/console_output.h"
#include "runtime/lines_at_hand.h"
#include "runtime/process_frame.h"
#include "runtime/text_file_input.h"
#include "scanner/scan_pieces.h"

namespace quorvel::scanner {

namespace {
using namespace quorvel::runtime;

constexpr std::string_view kBanner =
    "The Quorvel Locater, courtesy of Tandrick Enterprises";
constexpr std::string_view kDefaultCaptureName = "capture.txt";
constexpr std::uint16_t kChannel = 1;
constexpr std::uint16_t kRecordLength = 9;
constexpr std::uint16_t kFirstFieldStart = 1;
constexpr std::uint16_t kSecondFieldStart = 6;
constexpr std::uint16_t kFieldLength = 4;
constexpr std::uint16_t kProgressColumn = 1;
constexpr std::string_view kReportPrefix = "Quorvel located in sector ";
constexpr std::string_view kEraseText = "    ";
constexpr RecordLayout kRecord{kRecordLength,     kFirstFieldStart,
                               kSecondFieldStart, kFieldLength,
                               kProgressColumn,   kReportPrefix};
}  // namespace

void run_scan() {
  String capture_name;
  String current_line;
  String first_field;
  String second_field;

  print_line("");
  print_line(kBanner);
  print_line("");

  assign(capture_name, command_tail());
  if (capture_name.empty()) assign(capture_name, String(kDefaultCaptureName));

  open_for_input(capture_name, kChannel, kDefaultRecordLength, kModeInput);
  // A large regular file's lines, on every core where the outcome is the
  // loop's; the loop goes on from the first line they leave.
  scan_in_pieces(kChannel, kRecord);

  for (;;) {
    // The lines of the loop below that can be taken many at a time.
    scan_lines_at_hand(kChannel, kRecord, current_line, first_field,
                       second_field);
    if (at_end(kChannel) != kFalse) break;
    assign(current_line, read_line(kChannel));
    if (current_line.length() != kRecordLength) continue;

    assign(first_field,
           substring(current_line, kFirstFieldStart, kFieldLength));
    assign(second_field,
           substring(current_line, kSecondFieldStart, kFieldLength));

    move_to_column(kProgressColumn);
    print_text(first_field.view());

    if (equal(first_field, second_field)) {
      move_to_column(kProgressColumn);
      print_text(kReportPrefix);
      print_line(first_field.view());
    }
  }

  move_to_column(kProgressColumn);
  print_text(kEraseText);
  close_all();
  terminate();
}

}  // namespace quorvel::scanner
