#!/usr/bin/env bash
# A long scan under DOSBox: a capture of 200,000 records (CR LF line ends,
# about one in a thousand a match, a non-record line now and then) gives
# the bytes the Linux program writes, which the awk job (bench/quorvel.awk)
# writes too. The time is printed, never judged: it is DOSBox's, and the
# machine may be loaded. It is DOSBox's run with the scan less its run on
# an empty capture, which is DOSBox's own start and end.
#
# speed_test.sh PROGRAMS_FOLDER [RECORDS]
set -u
source "$(dirname "$0")/dosbox.sh"
require mawk mawk
dos_programs=$(realpath "$1")
records=${2:-200000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scan" "$work/empty"

# A fixed generator (an LCG in awk's exact integers), so that the same
# count gives the same bytes.
mawk -v records="$records" 'BEGIN {
  s = 20240101
  for (i = 0; i < records; i++) {
    s = (s * 1103515245 + 12345) % 2147483648; a = int(s / 65536) % 10000
    s = (s * 1103515245 + 12345) % 2147483648; b = int(s / 65536) % 10000
    s = (s * 1103515245 + 12345) % 2147483648; r = int(s / 65536)
    if (r % 1000 == 0) b = a; else if (b == a) b = (b + 1) % 10000
    if (r % 4999 == 1) printf "-- operator note: reseated head --\r\n"
    printf "%04d %04d\r\n", a, b
  }
}' > "$work/scan/CAPTURE.TXT"
: > "$work/empty/CAPTURE.TXT"
LC_ALL=C mawk -f "$here/../../bench/quorvel.awk" "$work/scan/CAPTURE.TXT" > "$work/expected"

elapsed() {  # elapsed FOLDER: runs the scan there, and prints its seconds
  local start end
  start=$(date +%s.%N)
  dos_scan "$1" || return 1
  end=$(date +%s.%N)
  echo "$start $end" | mawk '{ printf "%.2f", $2 - $1 }'
}
whole=$(elapsed "$work/scan") || exit 1
empty=$(elapsed "$work/empty") || exit 1
check "exit code" test "$(dos_exit_code "$work/scan")" == 0
check "the same bytes as the Linux program" cmp -s "$work/expected" "$work/scan/OUT.TXT"
echo "$records records ($(wc -c < "$work/scan/CAPTURE.TXT") bytes): DOSBox took $whole s, of which $empty s its own start and end;" \
  "the scan: $(echo "$whole $empty" | mawk '{ printf "%.2f", $1 - $2 }') s"
finish
