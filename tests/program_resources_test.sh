#!/usr/bin/env bash
# The program's use of memory does not grow with the capture: the same heap
# allocations for a thousand records as for a hundred thousand, none of
# them per line.
set -u
source "$(dirname "$0")/script_helpers.sh"; require valgrind valgrind; require taskset util-linux
program=$(realpath "$1")
make_capture=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

allocations() {  # allocations CAPTURE [CORES]: the heap allocations of one scan
  taskset -c "${2:-$(first_core)}" valgrind "$program" "$1" 2>&1 > /dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}

"$make_capture" 1000 3 > "$work/small.txt"
"$make_capture" 100000 3 > "$work/large.txt"
{ for _ in $(seq 50); do head -c 100000 /dev/zero | tr '\0' x; printf '\r\n0042 0042\r\n'; done; } > "$work/long-lines.txt"
small=$(allocations "$work/small.txt")
large=$(allocations "$work/large.txt")
long=$(allocations "$work/long-lines.txt")
echo "heap allocations on one core: $small for 1,000 records, $large for 100,000, $long for long lines"
check "the same for 1,000 records as for 100,000" test -n "$small" -a "$small" = "$large"
check "the same for long lines" test -n "$long" -a "$long" = "$small"
# On four cores a file of some MiB is scanned in pieces, whose buffers and
# threads are taken once for the scan, whatever its size. A machine of one
# core has no pieces to look at.
four=$(cores 4)
if [[ $four != *,* ]]; then
  echo "heap allocations in pieces: not looked at, as this process may use one core only"
else
  "$make_capture" 1500000 3 > "$work/pieces.txt"
  cat "$work/pieces.txt" "$work/pieces.txt" "$work/pieces.txt" > "$work/more-pieces.txt"
  pieces=$(allocations "$work/pieces.txt" "$four")
  more_pieces=$(allocations "$work/more-pieces.txt" "$four")
  echo "heap allocations on cores $four: $pieces for 1,500,000 records, $more_pieces for 4,500,000"
  check "in pieces, the same for 1,500,000 records as for 4,500,000" test -n "$pieces" -a "$pieces" = "$more_pieces"
  check "in pieces, more than line by line" test -n "$pieces" -a "${pieces:-0}" -gt "${small:-0}"
fi
finish
