#!/usr/bin/env bash
# The DOS program's screen under DOSBox: each scan runs on a cleared
# display, then SCREEN.COM writes out the text video memory and the cursor
# as the BIOS gives it. The same screens as the Linux screen test expects
# (the banner block, each report on a row of its own, the progress values
# over each other at column 1, scrolling at the bottom row, the final erase
# and the cursor at column 5), and what the DOS console does with control
# bytes inside a field, which is the platform's: DOSBox's console goes to
# column 1 of the next row at a lone LF (a terminal keeps the column),
# moves on to the next multiple of 8 at a TAB and back one column at a BS,
# sounds BEL and draws nothing for it, and acts on ANSI escape sequences
# (it has an ANSI driver built in: ESC [2J clears the screen); other bytes
# show their glyphs.
#
# screen_test.sh PROGRAMS_FOLDER
set -u
source "$(dirname "$0")/dosbox.sh"
dos_programs=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
banner='The Quorvel Locater, courtesy of Tandrick Enterprises'
R='Quorvel located in sector '

# Each screen: its capture in NAME.TXT, the screen in NAME.SCR (DOS
# names, in capitals, as DOS makes them).
screens=()
lines=()
screen() {
  local name=$1
  printf "$2" > "$work/$name.TXT"
  screens+=("$name")
  lines+=("CLS" "D:\\QUORVEL.COM $name.TXT")
  mapfile -t -O ${#lines[@]} lines < <(dos_exit_code_lines "$name.RC")
  lines+=("D:\\SCREEN.COM $name.SCR")
}

# row NAME ROW: the row's characters, without the blanks at its end.
row() { sed -n "$(($2 + 1))p" "$work/$1.SCR" | tr -d '\r' | sed 's/ *$//'; }
expect_row() {  # expect_row NAME ROW TEXT (a printf format)
  local got expected
  got=$(row "$1" "$2")
  expected=$(printf "$3")
  check "$1: row $2" test "$got" == "$expected" ||
    echo "  row $2 is '$got', expected '$expected'"
}
expect_cursor() {  # expect_cursor NAME "ROW COLUMN", 0-based
  local got
  got=$(sed -n 26p "$work/$1.SCR" | tr -d '\r')
  check "$1: cursor" test "$got" == "$2" || echo "  cursor at $got, expected $2"
}

screen LAYOUT '0001 0002\r\n0002 0003\r\n0003 0003\r\nnot a record\r\n0004 0004\r\n0005 0006\r\n'
screen LAST '0001 0002\r\n0007 0007\r\n'
screen SCROLL "$(for i in $(seq 1000 1039); do printf '%s %s\\r\\n' $i $i; done)"
# The second value is written over the first from column 1; its LF takes
# the cursor one row down, where the erase goes.
screen OVER '0001 0002\r\n12\n4 0000\r\n'
screen LONELF '12\n4 12\n4\r\n'
screen CONTROLS 'ab\tc abcd\r\n1\t23 1\t23\r\nx\x08yz x\x08yz\r\n\x0c\x07\x01\x02 \x0c\x07\x01\x02\r\n'
screen ESCAPE '\x1b[2J \x1b[2J\r\n0007 0007\r\n'

dos_batch "$work" "${lines[@]}"
dos_run "$work" || exit 1
for name in "${screens[@]}"; do
  check "$name: exit code" test "$(dos_exit_code "$work" "$name.RC")" == 0
done

expect_row LAYOUT 0 ''
expect_row LAYOUT 1 "$banner"
expect_row LAYOUT 2 ''
expect_row LAYOUT 3 "${R}0003"
expect_row LAYOUT 4 "${R}0004"
expect_row LAYOUT 5 ''
expect_cursor LAYOUT "5 4"

expect_row LAST 3 "${R}0007"
expect_row LAST 4 ''
expect_cursor LAST "4 4"

expect_row SCROLL 22 "${R}1038"
expect_row SCROLL 23 "${R}1039"
expect_row SCROLL 24 ''
expect_cursor SCROLL "24 4"

expect_row OVER 3 '1201'
expect_row OVER 4 ''
expect_cursor OVER "4 4"

expect_row LONELF 3 '12'
expect_row LONELF 4 "${R}12"
expect_row LONELF 5 4
expect_row LONELF 6 ''
expect_cursor LONELF "6 4"

expect_row CONTROLS 1 "$banner"
expect_row CONTROLS 3 "${R}1     23"
expect_row CONTROLS 4 "${R}yz"
expect_row CONTROLS 5 "${R}\x0c\x01\x02"
expect_row CONTROLS 6 ''
expect_cursor CONTROLS "6 4"

expect_row ESCAPE 0 ''
expect_row ESCAPE 1 "${R}0007"
expect_row ESCAPE 2 ''
expect_cursor ESCAPE "2 4"

finish
