#!/usr/bin/env bash
# The built Windows program, under Wine, with command tails that hold
# nearly all of the string space: Windows finds capture.txt under the name
# "capture.txt" and trailing blanks, as it drops them.
#
# First a tail of 32,600 bytes leaves too little room for the 300-byte
# first line, which must be passed, and the records after it read as
# usual; the scan must end. Then, tail by tail up to where a Windows
# command line ends, the redirected scan, which takes the lines at hand
# many at a time, must give the bytes of the in-memory machine's scan with
# a display, which goes line by line: from a tail of about 32,740 bytes
# on, fields and lines find no room, and the output shows it.
#
#   long_name_test.sh QUORVEL_EXE MEMORY_SCAN_EXE
set -u
program=$(realpath "$1")
memory_scan=$(realpath "$2")
wine=${WINE:-wine}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/../script_helpers.sh"
require "$wine" wine
# A drive of its own for the folder, so that the program's own name takes
# as little of the command line's 32,767 units as it can.
prefix=${WINEPREFIX:-$HOME/.wine}
drive="$prefix/dosdevices/q:"
trap 'rm -rf "$work"; [[ $(readlink "$drive") == "$work" ]] && rm -f "$drive"' EXIT
cd "$work"

printf '%0300d\r\n0001 0001\r\n0002 0003\r\n' 0 > capture.txt
printf '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n%s' \
  '0001Quorvel located in sector 0001'$'\r\n''0002    ' > expected
name="capture.txt$(printf '%*s' 32589 '')"
# A scan that never ends is the fault looked for: a generous deadline.
timeout 120 "$wine" "$program" "$name" > actual 2> /dev/null
rc=$?
check "the scan ends with exit code 0" test $rc = 0
check "the records after the long line are reported" cmp -s expected actual

# A long line, lines of every length from 1 to 40 bytes each followed by a
# record, then 3,000 records, every third a match.
{
  printf '%0300d\r\n' 0
  for n in $(seq 40); do printf '%*s\r\n%04d %04d\r\n' "$n" '' "$n" "$n"; done
  for i in $(seq 3000); do printf '%04d %04d\r\n' "$i" $((i % 3 ? i + 1 : i)); done
} > capture.txt
if ! ln -s "$work" "$drive" 2> /dev/null; then
  check "a drive of the test's own (q: is taken)" false
  finish
  exit
fi
cp "$program" quorvel.exe
cp "$memory_scan" memory_scan.exe
"$wine" 'q:\memory_scan.exe' capture.txt 11 > short.out 2> /dev/null
reached=0
shown=0
for length in 32700 32730 32735 $(seq 32738 32760); do
  tail="capture.txt$(printf '%*s' $((length - 11)) '')"
  timeout 120 "$wine" 'q:\quorvel.exe' "$tail" > program.out 2> /dev/null
  rc=$?
  # Past the command line's end Wine starts nothing.
  if [[ $rc != 0 && ! -s program.out ]] && ((length >= 32740)); then break; fi
  reached=$length
  "$wine" 'q:\memory_scan.exe' capture.txt "$length" > memory.out 2> /dev/null
  memory_rc=$?
  check "tail of $length bytes: exit code" test $rc = 0
  check "tail of $length bytes: the in-memory scan's exit code" test $memory_rc = 0
  if ! check "tail of $length bytes: the bytes of the scan line by line" \
    cmp -s memory.out program.out; then
    # What differs, for the log: the sizes and the first byte apart.
    wc -c memory.out program.out
    cmp memory.out program.out
  fi
  cmp -s short.out memory.out || shown=$((shown + 1))
done
echo "tails reached: up to $reached bytes; at $shown of them the string space's room shows in the output"
check "a tail of at least 32,740 bytes reaches the program" test "$reached" -ge 32740
check "the room shows in the output" test "$shown" -gt 0
finish
