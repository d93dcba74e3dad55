#!/usr/bin/env bash
# The program's use of memory does not grow with the capture: the same heap
# allocations for a thousand records as for a hundred thousand, none of
# them per line.
set -u
source "$(dirname "$0")/script_helpers.sh"; require valgrind valgrind
program=$(realpath "$1")
make_capture=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

allocations() {  # allocations CAPTURE: the heap allocations of one scan
  valgrind "$program" "$1" 2>&1 > /dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}

"$make_capture" 1000 3 > "$work/small.txt"
"$make_capture" 100000 3 > "$work/large.txt"
{ for _ in $(seq 50); do head -c 100000 /dev/zero | tr '\0' x; printf '\r\n0042 0042\r\n'; done; } > "$work/long-lines.txt"
small=$(allocations "$work/small.txt")
large=$(allocations "$work/large.txt")
long=$(allocations "$work/long-lines.txt")
echo "heap allocations: $small for 1,000 records, $large for 100,000, $long for long lines"
failures=0
[[ -n $small && $small == "$large" ]] || failures=$((failures + 1))
[[ -n $long && $long == "$small" ]] || failures=$((failures + 1))
echo "$((2 - failures)) passed, $failures failed"
[[ $failures == 0 ]]
