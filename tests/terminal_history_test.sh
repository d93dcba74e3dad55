#!/usr/bin/env bash
# The program's whole terminal history, the rows scrolled off included, and
# its cursor, in tmux panes of 80x25, 40x10 and 20x5, against those of the
# build that goes line by line (built with the step switched off) on the
# same captures: they must be equal. A scan stopped by SIGINT while its
# capture waits for more must leave what the line-by-line build leaves at
# the same point. And the program must send the terminal far fewer bytes
# than the line-by-line build, as the step took the lines there. Under Wine
# (QUORVEL_UNDER_WINE set) the console goes a record at a time so slowly
# that the captures are smaller, and SIGINT is Wine's own: the stop is left
# out.
#
#   terminal_history_test.sh PROGRAM LINE_BY_LINE
set -u
source "$(dirname "$0")/script_helpers.sh"
require tmux tmux
require script bsdutils
program=$(realpath "$1")
by_line=$(realpath "$2")
records=30000
[[ -n ${QUORVEL_UNDER_WINE:-} ]] && records=3000
work=$(mktemp -d)
socket=
trap '[[ -n $socket ]] && tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
printf 'set -g history-limit 100000\n' > "$work/tmux.conf"
# The program on its capture, its process id kept for a signal.
printf 'echo $$ > "%s/pid"; exec env LC_ALL=C.UTF-8 TERM=screen "$1" "$2"\n' "$work" > "$work/run.sh"
runs=0

# start_pane PROGRAM FILE SIZE NAME: starts PROGRAM on FILE in a fresh pane
# of SIZE (COLUMNSxROWS), through script, which keeps what the program sent
# the terminal in NAME.sent.
start_pane() {
  local size=$3
  [[ -n $socket ]] && tmux -S "$socket" kill-server 2>/dev/null
  runs=$((runs + 1))
  socket="$work/tmux-$runs.sock"
  rm -f "$work/done" "$work/pid"
  tmux -S "$socket" -f "$work/tmux.conf" new-session -d -x "${size%x*}" -y "${size#*x}" \
    "script -q -e -c 'bash $work/run.sh $1 $2' '$work/$4.sent'; touch '$work/done'; sleep 60" 5>&-
}

# read_history NAME: the pane's whole history and its cursor, in NAME.
read_history() {
  {
    tmux -S "$socket" capture-pane -p -S - -E - -t 0
    tmux -S "$socket" display -p -t 0 'cursor #{cursor_x} #{cursor_y}'
  } > "$work/$1"
}

# settled NAME: the pane has drawn everything: two reads 0.4 s apart agree
# (the program has ended or waits for its capture, so nothing more comes
# but what tmux has still to draw).
settled() {
  read_history "$1.a"
  sleep 0.4
  read_history "$1"
  cmp -s "$work/$1.a" "$work/$1"
}

# history_of PROGRAM FILE SIZE NAME: runs PROGRAM on FILE to its end.
history_of() {
  start_pane "$@"
  wait_for test -e "$work/done"
  wait_for settled "$4"
}

same_history() {  # same_history WHAT NAME OTHER
  if ! cmp -s "$work/$2" "$work/$3"; then
    echo "  $1: the histories differ:"
    diff "$work/$3" "$work/$2" | head -20
    return 1
  fi
}

# Many reports, so that most rows scroll off; records with every kind of
# field byte, lone LFs among them, lines too long for a row and other
# lines; and a last record that matches.
# records N SEED MATCH_EVERY: N records of random sectors, about one in
# MATCH_EVERY a match.
records() {
  awk -v n="$1" -v seed="$2" -v every="$3" 'BEGIN {
    srand(seed)
    for (i = 0; i < n; i++) {
      a = int(rand() * 10000); b = int(rand() * 10000)
      if (rand() * every < 1) b = a
      printf "%04d %04d\r\n", a, b
    }
  }'
}
records "$records" 17 9 > "$work/many.txt"
{
  for i in $(seq 1000 1400); do
    printf '%s %s\r\n' $i $((i % 3 ? i + 1 : i))
    ((i % 50)) || printf '%0100d\r\nnot a record\r\n\r\n' 0
    ((i % 40)) || printf '1\n3%s 1\n3%s\r\n\x1b[2J \x1b[2J\r\n\x07\x08\x09\x0c 0000\r\n' $((i % 10)) $((i % 10))
  done
  for b in $(seq 0 255); do
    printf "\\x$(printf %02x "$b")2%02d \\x$(printf %02x "$b")2%02d\r\n" $((b % 100)) $((b % 100))
  done
  printf '7777 7777\r\n'
} > "$work/mixed.txt"

for size in 80x25 40x10 20x5; do
  for capture in many mixed; do
    history_of "$program" "$work/$capture.txt" "$size" step
    history_of "$by_line" "$work/$capture.txt" "$size" lines
    check "$capture at $size: the same history and cursor" \
      same_history "$capture at $size" step lines
    check "$capture at $size: the history holds the reports" \
      test "$(grep -c 'Quorvel located' "$work/lines")" -gt 10
  done
done

# A match in a thousand records, as in a usual capture: the step leaves
# out nearly every progress value.
records "$records" 17 1000 > "$work/sparse.txt"
history_of "$program" "$work/sparse.txt" 80x25 step
history_of "$by_line" "$work/sparse.txt" 80x25 lines
check "sparse at 80x25: the same history and cursor" \
  same_history "sparse at 80x25" step lines
step_bytes=$(stat -c %s "$work/step.sent")
line_bytes=$(stat -c %s "$work/lines.sent")
echo "sent to the terminal for $records records: $step_bytes bytes, line by line $line_bytes"
check "the step took lines: a tenth of the bytes or less" \
  test $((step_bytes * 10)) -le "$line_bytes"

# A scan stopped by SIGINT while it waits for more of its capture: the
# history is what the line-by-line build leaves at the same point.
stopped_history() {  # stopped_history PROGRAM SIZE NAME
  rm -f "$work/slow.fifo"
  mkfifo "$work/slow.fifo"
  exec 5<> "$work/slow.fifo"
  # Less than the FIFO holds, so that the write does not wait.
  head -c 60000 "$work/many.txt" >&5
  start_pane "$1" "$work/slow.fifo" "$2" "$3"
  wait_for test -s "$work/pid"
  # Everything written has been read once the FIFO is empty.
  wait_for settled "$3"
  kill -INT "$(cat "$work/pid")"
  wait_for test -e "$work/done"
  wait_for settled "$3"
  exec 5>&-
}
if [[ -n ${QUORVEL_UNDER_WINE:-} ]]; then
  finish
  exit
fi
for size in 80x25 20x5; do
  stopped_history "$program" "$size" step
  stopped_history "$by_line" "$size" lines
  check "stopped at $size: the same history and cursor" \
    same_history "stopped at $size" step lines
  check "stopped at $size: the reports are there" \
    test "$(grep -c 'Quorvel located' "$work/lines")" -gt 10
done

finish
