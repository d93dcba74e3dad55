#!/usr/bin/env bash
# Side-by-side timing of quorvel against the same job in mawk, against the
# bench's two yardsticks and against `wc -l`, on generated captures, with
# peak memory; prints the figures and their ratios. The protocol floor
# (protocol_floor.cc) keeps quorvel's way of reading with no run-time at
# all; the whole-job program (whole_job.cc) does the job for speed alone.
#
#   bench/run.sh [BUILD_DIR] [RUNS] [OTHER_BUILD_DIR...]
#
# BUILD_DIR holds a Release build (default: build); RUNS timed runs of each
# command, interleaved (default: 5). Each OTHER_BUILD_DIR's quorvel (another
# version, or other flags) is timed beside BUILD_DIR's on the 20 million
# records, to a file and through a pipe, and on a million records shown in
# a tmux pane, in the same interleaved runs, and its time given as a ratio
# to BUILD_DIR's. Captures go to $QUORVEL_BENCH_DIR (default: a temporary
# folder).
#
# Where taskset is there, the script runs itself pinned to one core, so
# that every command runs on the same core and none moves between cores:
# the last core it may run on, or $QUORVEL_BENCH_CORE.
set -euo pipefail
if [[ -z ${QUORVEL_BENCH_PINNED:-} ]] && command -v taskset >/dev/null; then
  core=${QUORVEL_BENCH_CORE:-$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')}
  QUORVEL_BENCH_PINNED=$core exec taskset -c "$core" bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
runs=${2:-5}
others=()
for other in "${@:3}"; do others+=("$(realpath "$other")"); done
program="$build/quorvel"
make_capture="$build/bench/quorvel_make_capture"
floor="$build/bench/quorvel_protocol_floor"
whole="$build/bench/quorvel_whole_job"
data=${QUORVEL_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$data"
# /usr/bin/time's report of peak memory goes to memory where there is a
# tmpfs: on ext4, closing it right after a command that wrote hundreds of
# MB to a file waited for the journal, 0.08 to 0.15 s within the time taken.
peak_report=$(mktemp -p /dev/shm 2> /dev/null || mktemp)
cleanup() { rm -f "$peak_report"; [[ -z ${QUORVEL_BENCH_DIR:-} ]] && rm -rf "$data"; true; }
trap cleanup EXIT

export LC_ALL=C
cores=$(nproc --all)
if [[ -n ${QUORVEL_BENCH_PINNED:-} ]]; then
  where="pinned to core $QUORVEL_BENCH_PINNED of $cores"
else
  where="not pinned (no taskset), $cores cores"
fi
echo "machine: $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $where"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "generating captures in $data"
[[ -s $data/20m.txt ]] || "$make_capture" 20000000 20261222 > "$data/20m.txt"
[[ -s $data/10m.txt ]] || "$make_capture" 10000000 20261222 > "$data/10m.txt"
[[ -s $data/1m.txt ]] || "$make_capture" 1000000 20261222 > "$data/1m.txt"
[[ -s $data/nocr.txt ]] || truncate -s 1G "$data/nocr.txt"
if [[ ! -s $data/long-lines.txt ]]; then
  line=$(head -c 100000 /dev/zero | tr '\0' 'x')
  for _ in $(seq 500); do printf '%s\r\n0042 0042\r\n' "$line"; done > "$data/long-lines.txt"
fi

echo "checking that quorvel, the mawk job and the yardsticks write the same bytes"
"$program" "$data/20m.txt" > "$data/quorvel.out"
mawk -f "$here/quorvel.awk" "$data/20m.txt" | cmp "$data/quorvel.out" -
"$floor" "$data/20m.txt" | cmp "$data/quorvel.out" -
"$whole" "$data/20m.txt" | cmp "$data/quorvel.out" -
echo "  same: $(stat -c %s "$data/quorvel.out") bytes, $(grep -c 'Quorvel located' "$data/quorvel.out") reports"

# measure NAME COMMAND...: one run, appends "seconds peak_kib" to NAME.times;
# the seconds to the microsecond (`time` gives them to 10 ms only).
measure() {
  local name=$1
  shift
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$peak_report" "$@" > "$data/run.out"
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $(tail -n 1 "$peak_report")" >> "$data/$name.times"
}
# both NAME COMMAND... CAPTURE: one run to a file (NAME.times) and one
# through a pipe (NAME-pipe.times).
both() {
  local name=$1
  shift
  measure "$name" "$@"
  measure "$name-pipe" sh -c '"$@" | cat > /dev/null' sh "$@"
}
# in_pane NAME PROGRAM: one scan of the million records shown in a fresh
# tmux pane of 80 by 25, timed inside the pane; appends its seconds.
in_pane() {
  local socket="quorvel-bench-$$"
  rm -f "$data/pane.time"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "s=\$EPOCHREALTIME; '$2' '$data/1m.txt'; e=\$EPOCHREALTIME; echo \"\$s \$e\" > '$data/pane.time'"
  while tmux -L "$socket" has-session 2> /dev/null; do sleep 0.05; done
  awk '{ printf "%.6f 0\n", $2 - $1 }' "$data/pane.time" >> "$data/$1.times"
}
# on_pty NAME PROGRAM: the 20 million records on a pty whose reader, script,
# takes every byte; appends its seconds, and leaves the bytes the program
# sent the terminal in NAME.bytes.
on_pty() {
  measure "$1" script -q -e -c "$(printf '%q ' "$2" "$data/20m.txt")" /dev/null < /dev/null
  stat -c %s "$data/run.out" > "$data/$1.bytes"
}
# The scan in pieces: with QUORVEL_BENCH_CORES (a taskset list, as 4-11),
# and only that: quorvel on 1, 2, 4, 8 and 12 of those cores (as many as
# the list holds) beside the first OTHER_BUILD_DIR's quorvel on the first
# of them, `wc -l`, and a copy of quorvel's output to a file, on 100
# million records (1.1 GB) in the page cache; to /dev/null, a reader that
# takes everything at once, and to a file.
if [[ -n ${QUORVEL_BENCH_CORES:-} ]]; then
  list=()
  IFS=, read -ra parts <<< "$QUORVEL_BENCH_CORES"
  for part in "${parts[@]}"; do
    for ((c = ${part%-*}; c <= ${part#*-}; c++)); do list+=("$c"); done
  done
  first_of() { local IFS=,; echo "${list[*]:0:$1}"; }
  serial=${others[0]:-}
  [[ -s $data/100m.txt ]] || "$make_capture" 100000000 20261222 > "$data/100m.txt"
  cat "$data/100m.txt" > /dev/null
  taskset -c "${list[0]}" "$program" "$data/100m.txt" > "$data/100m.expected"
  for k in 1 2 4 8 12; do
    ((k <= ${#list[@]})) || continue
    taskset -c "$(first_of $k)" "$program" "$data/100m.txt" | cmp "$data/100m.expected" -
  done
  [[ -n $serial ]] && taskset -c "${list[0]}" "$serial/quorvel" "$data/100m.txt" | cmp "$data/100m.expected" -
  echo "the capture: $(stat -c %s "$data/100m.txt") bytes; the output: $(stat -c %s "$data/100m.expected") bytes, the same on every count of cores"
  to_null() {  # to_null NAME COMMAND...: as measure, to /dev/null
    local name=$1
    shift
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$peak_report" "$@" > /dev/null
    local end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $(tail -n 1 "$peak_report")" >> "$data/$name.times"
  }
  rm -f "$data"/*.times
  names=()
  for ((i = 1; i <= runs; i++)); do
    for k in 1 2 4 8 12; do
      ((k <= ${#list[@]})) || continue
      to_null "cores-$k" taskset -c "$(first_of $k)" "$program" "$data/100m.txt"
      measure "cores-$k-file" taskset -c "$(first_of $k)" "$program" "$data/100m.txt"
      ((i == 1)) && names+=("cores-$k" "cores-$k-file")
    done
    if [[ -n $serial ]]; then
      to_null serial taskset -c "${list[0]}" "$serial/quorvel" "$data/100m.txt"
      measure serial-file taskset -c "${list[0]}" "$serial/quorvel" "$data/100m.txt"
    fi
    to_null wc taskset -c "${list[0]}" wc -l "$data/100m.txt"
    measure copy-file taskset -c "${list[0]}" cat "$data/100m.expected"
  done
  [[ -n $serial ]] && names+=(serial serial-file)
  names+=(wc copy-file)
  median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  med() { awk '{ print $1 }' "$data/$1.times" | median; }
  base=$(med cores-1)
  [[ -n $serial ]] && base=$(med serial)
  for name in "${names[@]}"; do
    awk -v n="$name" -v t="$(med "$name")" -v b="$base" -v w="$(med wc)" \
      -v c="$(med copy-file)" -v p="$(awk '{ print $2 }' "$data/$name.times" | sort -n | tail -1)" 'BEGIN {
      printf "%-14s median %7.4f s  / one core %5.3f  / wc -l %5.2f  / copy %5.2f  peak %6d KiB\n", n, t, t / b, t / w, t / c, p }'
  done
  echo "($runs runs each, interleaved; one core: ${serial:+the serial build, }$(first_of 1); -file: to a file, otherwise to /dev/null; copy: cat of the same output to a file)"
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

command -v tmux > /dev/null && panes=1 || panes=0
command -v script > /dev/null && ptys=1 || ptys=0
rm -f "$data"/*.times
for ((i = 1; i <= runs; i++)); do
  both quorvel-20m "$program" "$data/20m.txt"
  both mawk-20m mawk -f "$here/quorvel.awk" "$data/20m.txt"
  both wc-20m wc -l "$data/20m.txt"
  both floor-20m "$floor" "$data/20m.txt"
  both whole-20m "$whole" "$data/20m.txt"
  both quorvel-10m "$program" "$data/10m.txt"
  measure quorvel-nocr "$program" "$data/nocr.txt"
  measure wc-nocr wc -l "$data/nocr.txt"
  measure quorvel-long "$program" "$data/long-lines.txt"
  ((panes)) && in_pane quorvel-pane "$program"
  measure quorvel-1m "$program" "$data/1m.txt"
  ((ptys)) && on_pty quorvel-pty "$program"
  for ((k = 0; k < ${#others[@]}; k++)); do
    both "other$k-20m" "${others[k]}/quorvel" "$data/20m.txt"
    ((panes)) && in_pane "other$k-pane" "${others[k]}/quorvel"
    ((ptys)) && on_pty "other$k-pty" "${others[k]}/quorvel"
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$data/$1.times"; }
med() { col "$1" 1 | median; }
names=()
for name in quorvel-20m mawk-20m wc-20m floor-20m whole-20m quorvel-10m; do
  names+=("$name" "$name-pipe")
done
names+=(quorvel-nocr wc-nocr quorvel-long quorvel-1m)
((panes)) && names+=(quorvel-pane)
((ptys)) && names+=(quorvel-pty)
for name in "${names[@]}"; do
  if [[ $name == *-pane ]]; then
    printf '%-18s median %7.4f s   (a million records in a tmux pane)\n' "$name" "$(med "$name")"
  elif [[ $name == *-pty ]]; then
    printf '%-18s median %7.4f s   (20 million records on a pty, %d bytes sent to it)\n' \
      "$name" "$(med "$name")" "$(cat "$data/$name.bytes")"
  else
    printf '%-18s median %7.4f s   peak %6d KiB\n' "$name" "$(med "$name")" \
      "$(col "$name" 2 | sort -n | tail -1)"
  fi
done
echo "($runs runs each; -pipe: through a pipe, otherwise to a file)"
((panes)) && awk -v p="$(med quorvel-pane)" -v f="$(med quorvel-1m)" 'BEGIN {
  printf "a million records in a tmux pane / to a file: %.2f\n", p / f }'
((ptys)) && awk -v p="$(med quorvel-pty)" -v f="$(med quorvel-20m)" 'BEGIN {
  printf "20 million records on a pty / to a file:      %.2f\n", p / f }'
for way in "" -pipe; do
  [[ -z $way ]] && echo "to a file:" || echo "through a pipe:"
  awk -v q="$(med "quorvel-20m$way")" -v m="$(med "mawk-20m$way")" \
    -v w="$(med "wc-20m$way")" -v h="$(med "quorvel-10m$way")" \
    -v f="$(med "floor-20m$way")" -v j="$(med "whole-20m$way")" 'BEGIN {
    printf "  mawk job / quorvel:          %6.2f\n", m / q
    printf "  quorvel / whole-job program: %6.2f\n", q / j
    printf "  quorvel / wc -l:             %6.2f\n", q / w
    printf "  20M / 10M records:           %6.2f\n", q / h
    printf "  quorvel / protocol floor:    %6.2f\n", q / f
    printf "  protocol floor / whole-job:  %6.2f\n", f / j
  }'
done
for ((k = 0; k < ${#others[@]}; k++)); do
  for way in 20m 20m-pipe pane pty; do
    [[ -f $data/other$k-$way.times ]] || continue
    case $way in
      20m) what="20 million records to a file" ;;
      20m-pipe) what="20 million records through a pipe" ;;
      pane) what="a million records in a tmux pane" ;;
      pty) what="20 million records on a pty ($(cat "$data/other$k-pty.bytes") bytes sent to it)" ;;
    esac
    awk -v o="$(med "other$k-$way")" -v b="$(med "quorvel-$way")" \
      -v n="${others[k]}" -v w="$what" 'BEGIN {
      printf "%s, %s: median %.4f s; this build / that one: %.3f\n", n, w, o, b / o }'
  done
done
peak=$(cat "$data"/quorvel-*.times | awk '{ print $2 }' | sort -n | tail -1)
echo "quorvel peak resident: $peak KiB over every input"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
