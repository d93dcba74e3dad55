#!/usr/bin/env bash
# A yardstick of the bench (the protocol floor, the whole-job program) must
# write the bytes quorvel writes, or its time says nothing about quorvel's:
# both on generated captures and on captures whose framing takes the
# yardstick's other paths (a line end split between read-aheads or blocks,
# CR alone, ^Z, a last line without end, long lines).
#
#   yardstick_test.sh QUORVEL MAKE_CAPTURE NAME YARDSTICK
set -u
program=$(realpath "$1")
make_capture=$(realpath "$2")
name=$3
yardstick=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

same() {
  local file=$2
  "$program" "$file" > "$work/quorvel.out"
  if (($? != 0)); then
    echo "FAIL $1: quorvel's exit code"
    failures=$((failures + 1))
  fi
  "$yardstick" "$file" > "$work/yardstick.out"
  if ! cmp -s "$work/quorvel.out" "$work/yardstick.out"; then
    echo "FAIL $1: the $name writes other bytes than quorvel"
    failures=$((failures + 1))
  fi
}

"$make_capture" 100000 7 > "$work/generated.txt"
same "generated capture" "$work/generated.txt"
"$make_capture" 20000 8 3 > "$work/matches.txt"
same "one record in three a match" "$work/matches.txt"

# A line whose CR is the last byte of the first 64 KiB read ahead, so that
# its LF is found only after a refill; and a line over such a refill.
{ for _ in $(seq 5957); do printf '0001 0002\r\n'; done
  printf 'abcdefgh\r\n0003 0003\r\n'; } > "$work/split.txt"
same "CR LF split between read-aheads" "$work/split.txt"
{ for _ in $(seq 5957); do printf '0001 0002\r\n'; done
  printf 'abcd 0004\r\n0005 0005\r\n'; } > "$work/over.txt"
same "record over a refill" "$work/over.txt"
printf '0001 0001\r0002 0003\r0003 0003' > "$work/cr.txt"
same "CR alone, no end on the last line" "$work/cr.txt"
printf '0001 0001\r\n0002 0002\x1a0003 0003\r\n' > "$work/mark.txt"
same "^Z ends the data" "$work/mark.txt"
printf '0001 0001\r\x1a' > "$work/cr-mark.txt"
same "^Z after a CR" "$work/cr-mark.txt"
# The whole-job program's blocks of 1 MiB: a record whose CR is the last
# byte of a block, its LF the first of the next; a record that begins on a
# block's last byte; a long line over a block's end, then a record.
{ printf '\r\n'; yes $'0007 0007\r' | head -n 95330; } > "$work/block-cr.txt"
same "CR LF split between blocks" "$work/block-cr.txt"
yes $'0008 0008\r' | head -n 95330 > "$work/block-record.txt"
same "record over a block's end" "$work/block-record.txt"
{ printf '%01048580d\r\n0009 0009\r\n' 0; } > "$work/block-long.txt"
same "long line over a block's end" "$work/block-long.txt"
printf '0001 0001\r\n0002 0002\r' > "$work/cr-last.txt"
same "CR as the last byte" "$work/cr-last.txt"
{ for n in 300 1000 5000; do printf "%0${n}d\r\n0042 0042\r\n" 0; done; } > "$work/long.txt"
same "lines over several chunks" "$work/long.txt"
: > "$work/empty.txt"
same "empty capture" "$work/empty.txt"
same "missing capture" "$work/missing.txt"

[[ $failures == 0 ]] && echo "$name: same bytes as quorvel"
exit $((failures > 0))
