#!/usr/bin/env bash
# Side-by-side timing of quorvel against the same job in mawk and against
# `wc -l`, on generated captures, with peak memory; prints the ratios. It
# also times the protocol floor (protocol_floor.cc): the same way of reading
# with no run-time at all, the least any build of quorvel can cost.
#
#   bench/run.sh [BUILD_DIR] [RUNS] [OTHER_BUILD_DIR...]
#
# BUILD_DIR holds a Release build (default: build); RUNS timed runs of each
# command, interleaved (default: 5). Each OTHER_BUILD_DIR's quorvel (another
# version, or other flags) is timed beside BUILD_DIR's on the 20 million
# records, to a file and through a pipe, in the same interleaved runs, and
# its time given as a ratio to BUILD_DIR's. Captures go to
# $QUORVEL_BENCH_DIR (default: a temporary folder).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
runs=${2:-5}
others=()
for other in "${@:3}"; do others+=("$(realpath "$other")"); done
program="$build/quorvel"
make_capture="$build/bench/quorvel_make_capture"
floor="$build/bench/quorvel_protocol_floor"
data=${QUORVEL_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$data"
cleanup() { [[ -z ${QUORVEL_BENCH_DIR:-} ]] && rm -rf "$data"; true; }
trap cleanup EXIT

export LC_ALL=C
awk_job() { mawk -f "$here/quorvel.awk" "$1"; }

echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "generating captures in $data"
[[ -s $data/20m.txt ]] || "$make_capture" 20000000 20261222 > "$data/20m.txt"
[[ -s $data/10m.txt ]] || "$make_capture" 10000000 20261222 > "$data/10m.txt"
[[ -s $data/nocr.txt ]] || truncate -s 1G "$data/nocr.txt"
if [[ ! -s $data/long-lines.txt ]]; then
  line=$(head -c 100000 /dev/zero | tr '\0' 'x')
  for _ in $(seq 500); do printf '%s\r\n0042 0042\r\n' "$line"; done > "$data/long-lines.txt"
fi

echo "checking that quorvel, the mawk job and the protocol floor write the same bytes"
"$program" "$data/20m.txt" > "$data/quorvel.out"
awk_job "$data/20m.txt" > "$data/mawk.out"
"$floor" "$data/20m.txt" > "$data/floor.out"
cmp "$data/quorvel.out" "$data/mawk.out"
cmp "$data/quorvel.out" "$data/floor.out"
echo "  same: $(stat -c %s "$data/quorvel.out") bytes, $(grep -c 'Quorvel located' "$data/quorvel.out") reports"

# measure NAME COMMAND...: one run, appends "seconds peak_kib" to NAME.times;
# the seconds to the microsecond (`time` gives them to 10 ms only).
measure() {
  local name=$1; shift
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$data/time.tmp" "$@" > "$data/run.out"
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $(tail -n 1 "$data/time.tmp")" >> "$data/$name.times"
}
rm -f "$data"/*.times
for ((i = 1; i <= runs; i++)); do
  measure quorvel-20m "$program" "$data/20m.txt"
  measure mawk-20m mawk -f "$here/quorvel.awk" "$data/20m.txt"
  measure wc-20m wc -l "$data/20m.txt"
  measure floor-20m "$floor" "$data/20m.txt"
  measure quorvel-10m "$program" "$data/10m.txt"
  measure quorvel-nocr "$program" "$data/nocr.txt"
  measure wc-nocr wc -l "$data/nocr.txt"
  measure quorvel-long "$program" "$data/long-lines.txt"
  measure quorvel-pipe sh -c "'$program' '$data/20m.txt' | cat > /dev/null"
  for ((k = 0; k < ${#others[@]}; k++)); do
    measure "other$k-20m" "${others[k]}/quorvel" "$data/20m.txt"
    measure "other$k-pipe" sh -c "'${others[k]}/quorvel' '$data/20m.txt' | cat > /dev/null"
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$data/$1.times"; }
for name in quorvel-20m mawk-20m wc-20m floor-20m quorvel-10m quorvel-nocr wc-nocr quorvel-long quorvel-pipe; do
  printf '%-12s median %7.4f s   peak %6d KiB   (%s runs)\n' "$name" \
    "$(col $name 1 | median)" "$(col $name 2 | sort -n | tail -1)" "$runs"
done
q=$(col quorvel-20m 1 | median)
m=$(col mawk-20m 1 | median)
w=$(col wc-20m 1 | median)
h=$(col quorvel-10m 1 | median)
f=$(col floor-20m 1 | median)
awk -v q="$q" -v m="$m" -v w="$w" -v h="$h" -v f="$f" 'BEGIN {
  printf "mawk / quorvel:        %5.1fx faster (target: at least 20x)\n", m / q
  printf "quorvel / wc -l:       %5.1fx        (target: at most 8x)\n", q / w
  printf "20M / 10M records:     %5.2fx        (target: at most 2.3x)\n", q / h
  printf "the protocol floor, the same way of reading with no run-time at all:\n"
  printf "  mawk / floor:        %5.1fx faster\n", m / f
  printf "  floor / wc -l:       %5.1fx\n", f / w
  printf "  quorvel / floor:     %5.2fx\n", q / f
}'
for ((k = 0; k < ${#others[@]}; k++)); do
  for way in 20m pipe; do
    o=$(col "other$k-$way" 1 | median)
    b=$(col "quorvel-$way" 1 | median)
    awk -v o="$o" -v b="$b" -v n="${others[k]}" -v w="$way" 'BEGIN {
      printf "%s, %s: median %.4f s, %.3fx the time of this build\n", n, (w == "pipe" ? "through a pipe" : "to a file"), o, o / b }'
  done
done
peak=$(cat "$data"/quorvel-*.times | awk '{ print $2 }' | sort -n | tail -1)
echo "quorvel peak resident: $peak KiB over every input (target: at most 8192)"
