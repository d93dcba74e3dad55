#!/usr/bin/env bash
# The program's screen in a real terminal: runs it in an 80x25 tmux pane and
# reads back the rows and the cursor.
set -u
source "$(dirname "$0")/script_helpers.sh"; require tmux tmux
# The Windows build's screen, under Wine, starts more slowly.
deadline=120
program=$(realpath "$1")
work=$(mktemp -d)
runs=0
socket=
trap '[[ -n $socket ]] && tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
checks=0

# start_pane LOCALE FILE: starts the program on FILE in a fresh pane; its
# process id lands in $work/pid, its exit code in $work/rc.
start_pane() {
  local locale=$1 file=$2
  [[ -n $socket ]] && tmux -S "$socket" kill-server 2>/dev/null
  runs=$((runs + 1))
  socket="$work/tmux-$runs.sock"
  rm -f "$work/rc" "$work/pid"
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "sh -c 'echo \$\$ > $work/pid; exec env LC_ALL=$locale TERM=screen $program $file'; echo \$? > '$work/rc'; sleep 30" 5>&-
}

# read_pane: leaves the screen in $work/screen and the cursor in
# $work/cursor.
read_pane() {
  tmux -S "$socket" capture-pane -p -t 0 > "$work/screen"
  tmux -S "$socket" display -p -t 0 '#{cursor_x} #{cursor_y}' > "$work/cursor"
}

cursor_at() { read_pane; [[ $(cat "$work/cursor") == "$1" ]]; }

# run_in_pane LOCALE FILE "X Y": runs the program on FILE to its end, waits
# until the pane has drawn it all (the cursor stands at X Y, where the
# program leaves it), and reads the pane back; the exit code is left in
# $work/rc.
run_in_pane() {
  start_pane "$1" "$2"
  wait_for test -s "$work/rc"
  wait_for cursor_at "$3"
  read_pane
}

expect_row() {  # expect_row NAME ROW TEXT
  checks=$((checks + 1))
  local got
  got=$(sed -n "$(($2 + 1))p" "$work/screen")
  if [[ $got != "$3" ]]; then
    echo "FAIL $1: row $2 is '$got', expected '$3'"; failures=$((failures + 1))
  fi
}

expect_cursor() {  # expect_cursor NAME "X Y"
  checks=$((checks + 1))
  if [[ $(cat "$work/cursor") != "$2" ]]; then
    echo "FAIL $1: cursor at $(cat "$work/cursor"), expected $2"; failures=$((failures + 1))
  fi
}

banner='The Quorvel Locater, courtesy of Tandrick Enterprises'

# The screen after a scan: banner block, one report per row, last value erased.
printf '0001 0002\r\n0002 0003\r\n0003 0003\r\nnot a record\r\n0004 0004\r\n0005 0006\r\n' > "$work/a.txt"
run_in_pane C.UTF-8 "$work/a.txt" "4 5"
expect_row layout 0 ''
expect_row layout 1 "$banner"
expect_row layout 2 ''
expect_row layout 3 'Quorvel located in sector 0003'
expect_row layout 4 'Quorvel located in sector 0004'
expect_row layout 5 ''
expect_cursor layout "4 5"
checks=$((checks + 1))
[[ $(cat "$work/rc") == 0 ]] || { echo "FAIL layout: exit code"; failures=$((failures + 1)); }

# A match on the last record: the erase goes onto the empty row below it.
printf '0001 0002\r\n0007 0007\r\n' > "$work/b.txt"
run_in_pane C.UTF-8 "$work/b.txt" "4 4"
expect_row last-match 3 'Quorvel located in sector 0007'
expect_row last-match 4 ''
expect_cursor last-match "4 4"

# More reports than rows: the screen scrolls, reports stay one per row.
for i in $(seq 1000 1039); do printf '%s %s\r\n' $i $i; done > "$work/c.txt"
run_in_pane C.UTF-8 "$work/c.txt" "4 24"
expect_row scroll 22 'Quorvel located in sector 1038'
expect_row scroll 23 'Quorvel located in sector 1039'
expect_row scroll 24 ''
expect_cursor scroll "4 24"

# Hostile fields: escape sequences and control bytes show as glyphs, one
# cell each; nothing clears, resets or rings.
printf '\x1b[2J \x1b[2J\r\n\x1bc\x07\x01 \x1bc\x07\x01\r\n\xdb\xb0\x00\x7f \xdb\xb0\x00\x7f\r\n' > "$work/d.txt"
run_in_pane C.UTF-8 "$work/d.txt" "4 6"
expect_row hostile-utf8 1 "$banner"
expect_row hostile-utf8 3 'Quorvel located in sector ←[2J'
expect_row hostile-utf8 4 'Quorvel located in sector ←c•☺'
expect_row hostile-utf8 5 'Quorvel located in sector █░ ⌂'
expect_row hostile-utf8 6 ''
expect_cursor hostile-utf8 "4 6"

# Wine turns the console's text into the terminal's character set its own
# way, so under Wine (QUORVEL_UNDER_WINE set) only a UTF-8 terminal shows
# what a console would.
if [[ -z ${QUORVEL_UNDER_WINE:-} ]]; then
  run_in_pane C "$work/d.txt" "4 6"
  expect_row hostile-ascii 1 "$banner"
  expect_row hostile-ascii 3 'Quorvel located in sector ?[2J'
  expect_row hostile-ascii 4 'Quorvel located in sector ?c??'
  expect_row hostile-ascii 5 'Quorvel located in sector ????'
  expect_cursor hostile-ascii "4 6"
fi

# Backspace, tab, form feed and bell, which a console acts on, are glyphs
# too.
printf '\x08\x09\x0c\x07 \x08\x09\x0c\x07\r\n' > "$work/f.txt"
run_in_pane C.UTF-8 "$work/f.txt" "4 4"
expect_row console-controls 3 'Quorvel located in sector ◘○♀•'
expect_row console-controls 4 ''
expect_cursor console-controls "4 4"

# A lone LF in a field goes one row down and keeps its column; only CR LF
# ends a line.
printf '12\n4 12\n4\r\n' > "$work/e.txt"
run_in_pane C.UTF-8 "$work/e.txt" "4 6"
expect_row lone-lf 3 '12'
expect_row lone-lf 4 'Quorvel located in sector 12'
expect_row lone-lf 5 "$(printf '%29s' 4)"
expect_row lone-lf 6 ''
expect_cursor lone-lf "4 6"

# While the capture waits for more data, the screen already shows the
# progress value and the reports so far. The test writes the capture.
mkfifo "$work/slow.fifo"
exec 5<> "$work/slow.fifo"
printf '0005 0005\r\n0006 0007\r\n' >&5
start_pane C.UTF-8 "$work/slow.fifo"
wait_for cursor_at "4 4"
read_pane
expect_row waiting 3 'Quorvel located in sector 0005'
expect_row waiting 4 '0006'
expect_cursor waiting "4 4"
printf '0008 0009\r\n' >&5
exec 5>&-
checks=$((checks + 1))
wait_for test -s "$work/rc" || { echo "FAIL waiting: the scan does not end with its capture"; failures=$((failures + 1)); }

# Typed at the terminal, as the man page and the README say: Enter gives an
# LF, which is data, and Ctrl+V Ctrl+M before it types the CR that ends the
# line; Ctrl+D at the start of a line ends the input. The terminal echoes
# what is typed, ^M included.
if [[ -z ${QUORVEL_UNDER_WINE:-} ]]; then
  start_pane C.UTF-8 /dev/stdin
  wait_for test -s "$work/pid"
  row_is() { read_pane; [[ $(sed -n "$(($1 + 1))p" "$work/screen") == "$2" ]]; }
  # Typed once the banner shows, as a user does: keys typed before it are
  # echoed above it.
  wait_for row_is 1 "$banner"
  tmux -S "$socket" send-keys -t 0 '0042 0042' C-v C-m Enter
  wait_for row_is 4 'Quorvel located in sector 0042'
  tmux -S "$socket" send-keys -t 0 '0007 0007' Enter
  wait_for row_is 5 '0007 0007'
  tmux -S "$socket" send-keys -t 0 C-d
  wait_for test -s "$work/rc"
  read_pane
  expect_row typed 1 "$banner"
  expect_row typed 3 '0042 0042^M'
  expect_row typed 4 'Quorvel located in sector 0042'
  expect_row typed 5 '0007 0007'
  checks=$((checks + 1))
  [[ $(cat "$work/rc") == 0 ]] || { echo "FAIL typed: exit code"; failures=$((failures + 1)); }
fi

# (A terminal stopped with Ctrl-S, and signals there: program_signals_test.)

echo "$((checks - failures)) passed, $failures failed"
[[ $failures == 0 ]]
