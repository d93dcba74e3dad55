#!/usr/bin/env bash
# The console's screen under DOSBox with the step that takes the lines at
# hand (QUORVEL.COM) and without it (QUORVLBL.COM, line by line): each scan
# runs on a cleared display, then SCREEN.COM writes out the video memory
# and the cursor, which must be the same both ways, on captures of many
# records and matches, of sparse matches, of every field byte (the BIOS's
# controls, ESC sequences, one cut over two fields), of lone LFs, long
# lines and a last line with no CR. Redirected, both write the same bytes.
#
# step_screen_test.sh PROGRAMS_FOLDER
set -u
source "$(dirname "$0")/dosbox.sh"
require mawk mawk
require perl perl
dos_programs=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

records() {  # records COUNT EVERY: COUNT records, one in EVERY a match
  mawk -v n="$1" -v every="$2" 'BEGIN {
    s = 7
    for (i = 0; i < n; i++) {
      s = (s * 1103515245 + 12345) % 2147483648; a = int(s / 65536) % 10000
      b = (i % every == 0) ? a : (a + 1) % 10000
      if (i % 997 == 5) printf "-- a note of %d bytes --\r\n", i % 300
      printf "%04d %04d\r\n", a, b
    }
  }'
}
records 3000 9 > "$work/MANY.TXT"
records 3000 1000 > "$work/SPARSE.TXT"
# Every byte at each place of a field but ^Z (the data's end), a match one
# in 3; then a long line, lone LFs, an ESC sequence in a field, one cut
# over two fields, and a last match with no CR.
perl -e '
  for my $b (0 .. 255) {
    next if $b == 0x1A;
    my $f = "ab" . chr($b) . "d";
    $f = chr($b) . substr($f, 1) if $b % 2;
    print $f, " ", ($b % 3 ? "zzzz" : $f), "\r\n";
  }
  print "x" x 300, "\r\n", "12\n4 12\n4\r\n", "0001 0002\r\n";
  print "\e[2J 0000\r\n", "0005 0005\r\n", "ab\e[ 0000\r\n", "2Jxy 0000\r\n";
  print "0006 0007\r\n" x 40, "0008 0008";
' > "$work/MIXED.TXT"
# An ESC that ends the data's first piece: the step has taken lines before.
perl -e 'print "0001 0002\r\n" x 60, "\e[1m 0000\r\n", "1234 0000\r\n" x 60' > "$work/BOLD.TXT"

# An ESC sequence whole in one field, which clears the screen, among
# records the step takes.
perl -e 'print "0001 0001\r\n" x 5, "\e[2J 0000\r\n", "0002 0003\r\n" x 3, "0004 0004\r\n"' > "$work/CLEAR.TXT"
# The screen holds the last 25 rows only: cuts of the captures show the
# rows before.
for cut in 600 1500 2400; do head -c $cut "$work/MIXED.TXT" > "$work/MIX$cut.TXT"; done
head -c 3000 "$work/MANY.TXT" > "$work/MANYCUT.TXT"

names=(MANY MANYCUT SPARSE MIXED MIX600 MIX1500 MIX2400 BOLD CLEAR)
lines=()
for name in "${names[@]}"; do
  for program in QUORVEL QUORVLBL; do
    lines+=("CLS" "D:\\$program.COM $name.TXT")
    mapfile -t -O ${#lines[@]} lines < <(dos_exit_code_lines "$name.${program:5:3}")
    lines+=("D:\\SCREEN.COM $name.S${program:5:1}")
    lines+=("D:\\$program.COM $name.TXT>$name.O${program:5:1}")
  done
done
dos_batch "$work" "${lines[@]}"
dos_run "$work" || exit 1

for name in "${names[@]}"; do
  check "$name: exit code with the step" test "$(dos_exit_code "$work" "$name.EL")" == 0
  check "$name: exit code line by line" test "$(dos_exit_code "$work" "$name.LBL")" == 0
  check "$name: the screen has the scan's erase" grep -q . "$work/$name.SE"
  check "$name: the same screen and cursor" cmp "$work/$name.SE" "$work/$name.SL"
  check "$name: redirected, the same bytes" cmp "$work/$name.OE" "$work/$name.OL"
done
finish
