#!/usr/bin/env bash
# The scan's instruction budgets (bench/instruction_budgets.txt), checked
# by callgrind on a million generated records: redirected to a file, on a
# pty whose reader takes every byte, and through the page's host with its
# TextScreen, built natively. Instruction counts do not move with the
# machine's load: a count above its budget fails.
#
#   bench/instruction_budgets.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/quorvel_make_capture" 1000000 20261222 > "$work/capture.txt"
lines=$(wc -l < "$work/capture.txt")

# count NAME COMMAND...: the instructions a line of COMMAND under callgrind.
count() {
  local name=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" \
    --log-file="$work/$name.log" "$@" > /dev/null < /dev/null
  per_line "$name"
}
# per_line NAME: the count in NAME.log, divided by the capture's lines.
per_line() {
  local total
  total=$(sed -n 's/.*refs: *//p' "$work/$1.log" | tr -d ,)
  [[ -n $total ]] || { echo "$1: no count" >&2; cat "$work/$1.log" >&2; return 1; }
  awk -v t="$total" -v l="$lines" 'BEGIN { printf "%.1f", t / l }'
}

failed=0
while read -r name budget _; do
  [[ -z $name || $name == \#* ]] && continue
  case $name in
    redirected) got=$(count "$name" "$build/quorvel" "$work/capture.txt") ;;
    # script gives the program a pty and takes every byte it writes.
    pty)
      script -q -e -c "$(printf '%q ' valgrind --tool=callgrind \
        --callgrind-out-file="$work/pty.out" --log-file="$work/pty.log" \
        "$build/quorvel" "$work/capture.txt")" /dev/null > /dev/null < /dev/null
      got=$(per_line pty) ;;
    page) got=$(count "$name" "$build/bench/quorvel_page_host" "$work/capture.txt") ;;
    *) echo "unknown case $name"; exit 2 ;;
  esac
  if awk -v g="$got" -v b="$budget" 'BEGIN { exit !(g > b) }'; then
    echo "FAIL $name: $got instructions a line, over its budget of $budget"
    failed=1
  else
    echo "$name: $got instructions a line (budget $budget)"
  fi
done < "$here/instruction_budgets.txt"
exit $failed
