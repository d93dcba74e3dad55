#!/usr/bin/env bash
# The DOS program from outside, beyond the shared fixtures, under DOSBox:
# lines framed across the line reader's chunks of at most 256 bytes and
# the DOS host's pieces of 512, lines up to and past the string space's
# room, ^Z, lone LFs; command tails as DOS passes them
# (leading blanks and tabs; the longest, 127 bytes, which only a program
# started through INT 21h 4Bh gets); names DOS cannot open, and names
# DOS cannot take, which are refused whole, never cut.
#
# program_edges_test.sh PROGRAMS_FOLDER
set -u
source "$(dirname "$0")/dosbox.sh"
dos_programs=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
banner=$'\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n'
R='Quorvel located in sector '

# new_case: a fresh folder for the next case, in $case.
cases=0
new_case() {
  cases=$((cases + 1))
  case=$work/$cases
  mkdir -p "$case"
}

# expect NAME EXPECTED: the run in $case wrote the banner block and then
# EXPECTED (a printf format) to OUT.TXT, and ended with exit code 0.
expect() {
  local name=$1
  { printf '%s' "$banner"; printf "$2"; } > "$case/expected"
  check "$name: exit code" test "$(dos_exit_code "$case")" == 0
  if ! check "$name: output" cmp -s "$case/expected" "$case/OUT.TXT"; then
    echo "  expected: $(od -An -c "$case/expected" | tr -s ' ' | tail -c 200)"
    echo "  actual:   $(od -An -c "$case/OUT.TXT" 2>&1 | tr -s ' ' | tail -c 200)"
  fi
}

# bytes N CHAR: N bytes of CHAR.
bytes() { head -c "$1" /dev/zero | tr '\0' "$2"; }
# record N: the record whose two fields are sector N.
record() { printf '%04d %04d\r\n' "$1" "$1"; }
report() { printf '%04d%s%04d\\r\\n' "$1" "$R" "$1"; }

# A CR LF whose CR is the last byte of a chunk (256 bytes) or of a piece
# the host reads ahead (512) is one line end; so is a CR there alone, whose
# next byte starts the next line; a ^Z there ends the data. A line may
# start a piece.
for end in 256 512; do
  new_case
  { bytes $((end - 1)) x; printf '\r\n'; record 1; } > "$case/CAPTURE.TXT"
  dos_scan "$case"
  expect "CR LF across byte $end" "$(report 1)    "
  new_case
  { bytes $((end - 1)) x; printf '\r'; record 2; } > "$case/CAPTURE.TXT"
  dos_scan "$case"
  expect "a CR alone before byte $end" "$(report 2)    "
  new_case
  { record 3; bytes $((end - 13)) x; printf '\r\n\x1a'; record 4; } > "$case/CAPTURE.TXT"
  dos_scan "$case"
  expect "^Z at byte $end" "$(report 3)    "
  new_case
  { record 5; bytes $((end - 13)) x; printf '\r\n'; record 6; } > "$case/CAPTURE.TXT"
  dos_scan "$case"
  expect "a line at byte $end" "$(report 5)$(report 6)    "
done

# Lines of one chunk and more, each followed by a record; a long line that
# ends like a record is still no record.
new_case
expected=
for n in 9 255 256 257 511 512 513 1000 4097; do
  { bytes $((n - 9)) y; printf '1234 1234\r\n'; record "$n"; }
  [[ $n == 9 ]] && expected+=$(report 1234)
  expected+=$(report "$n")
done > "$case/CAPTURE.TXT"
dos_scan "$case"
expect "lines over several chunks" "$expected    "

# Lines from well inside the string space's room to well past it: a line
# the room holds is taken whole, one past it is read through to its line
# end and dropped whole, so that no piece of it (here the last 9 bytes,
# which look like a record) passes for a line; the record after each is
# found.
new_case
expected=
for n in $(seq 32700 32780); do
  { bytes $((n - 9)) z; printf '9999 9999\r\n'; record $((n - 32700)); }
  expected+=$(report $((n - 32700)))
done > "$case/CAPTURE.TXT"
dos_scan "$case"
expect "lines up to and past the string space's room" "$expected    "

# ^Z ends the data, also as the first byte of a chunk or right after a CR.
new_case
{ record 1; bytes 256 x; printf '\x1a'; record 2; } > "$case/CAPTURE.TXT"
dos_scan "$case"
expect "^Z after a chunk" "$(report 1)    "
new_case
{ record 1; bytes 255 x; printf '\r\x1a'; record 2; } > "$case/CAPTURE.TXT"
dos_scan "$case"
expect "^Z right after a CR" "$(report 1)    "

# The last line needs no line end, after a line of several chunks too.
new_case
{ bytes 600 x; printf '\r\n0042 0042'; } > "$case/CAPTURE.TXT"
dos_scan "$case"
expect "a last line without a line end" "0042${R}0042\r\n    "

# A lone LF is data, at the start of a line too.
new_case
{ printf '\n'; record 1; printf '0002\n0002\r\n'; record 3; } > "$case/CAPTURE.TXT"
dos_scan "$case"
expect "lone LFs" "0002${R}0002\r\n$(report 3)    "

# The command tail: leading blanks and tabs are dropped, as typed...
example='0001 0002\r\n0003 0003\r\n'
example_out="00010003${R}0003\r\n    "
new_case
printf "$example" > "$case/SCAN.LOG"
dos_scan "$case" $' \t \tSCAN.LOG'
expect "leading blanks and tabs, typed" "$example_out"

# ... and in a tail of 127 bytes, the most the program segment prefix
# holds, which ends in the name: taken in full, it names SCAN.LOG; cut by
# one byte, SCAN.LO, which is not there.
new_case
printf "$example" > "$case/SCAN.LOG"
{ printf ' '; for _ in $(seq 59); do printf '\t '; done; printf 'SCAN.LOG'; } > "$case/TAIL.BIN"
check "the tail is 127 bytes" test "$(wc -c < "$case/TAIL.BIN")" == 127
dos_launch "$case" 4096
expect "a 127-byte tail" "$example_out"

# Names DOS cannot open: the scan is of nothing.
new_case
printf "$example" > "$case/CAPTURE.TXT"
mkdir "$case/FOLDER"
dos_scan "$case" ' FOLDER'
expect "a folder" "    "
dos_scan "$case" ' NOSUCH.TXT'
expect "a missing file" "    "
dos_scan "$case" ' NOSUCH\CAPTURE.TXT'
expect "a missing folder" "    "

# Character devices other than the console, with or without an extension,
# are a scan of nothing: none has data to give (under DOSBox NUL and PRN
# give every byte asked for, LPT1 as many, and the program read on for
# ever). The console is read, a record typed and then ^Z, by KEYS.COM,
# CON.TXT being the console too. All in one run, with a deadline of its
# own, since a device read for ever hangs DOSBox.
new_case
devices=(NUL PRN LPT1 AUX NUL.TXT PRN.LOG CON CON.TXT)
lines=()
for i in "${!devices[@]}"; do
  [[ ${devices[i]} == CON* ]] && lines+=('D:\KEYS.COM 0042 0042!~!')
  lines+=("D:\\QUORVEL.COM ${devices[i]}>OUT$i.TXT")
  mapfile -t -O "${#lines[@]}" lines < <(dos_exit_code_lines "RC$i.TXT")
done
dos_batch "$case" "${lines[@]}"
dos_deadline=120 dos_run "$case"
for i in "${!devices[@]}"; do
  if [[ ${devices[i]} == CON* ]]; then
    printf '%s0042%s0042\r\n    ' "$banner" "$R" > "$case/expected"
    name="the console as ${devices[i]}: the record typed"
  else
    printf '%s    ' "$banner" > "$case/expected"
    name="device ${devices[i]}: a scan of nothing"
  fi
  check "device ${devices[i]}: exit code" test "$(dos_exit_code "$case" "RC$i.TXT")" == 0
  check "$name" cmp -s "$case/expected" "$case/OUT$i.TXT"
done

# Names DOS cannot take are refused whole, never cut: cut, each would name
# SCANS.LOG. Its longest name, 79 bytes, opens the file.
new_case
printf "$example" > "$case/SCANS.LOG"
longest=$(for _ in $(seq 35); do printf '.\\'; done)SCANS.LOG
check "the longest name is 79 bytes" test ${#longest} == 79
dos_scan "$case" " $longest"
expect "a 79-byte name" "$example_out"
dos_scan "$case" " $longest\\X"
expect "a longer name" "    "
printf ' SCANS.LOG\0X' > "$case/TAIL.BIN"
dos_launch "$case" 4096
expect "a NUL inside the name" "    "

finish
