#!/usr/bin/env bash
# The built program once a read has given the end of the data: that end
# holds. A capture that grows after it is not read on, so the output is the
# scan of the capture as it stood at that read; on a terminal, one ^D after
# a line ends the input.
set -u
source "$(dirname "$0")/script_helpers.sh"; require tmux tmux
program=$(realpath "$1")
shim=$(realpath "$2")
work=$(mktemp -d)
socket=$work/tmux.sock
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
# The shim is not built with the sanitizers; their run-time need not come
# first for it.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# grows NAME CAPTURE MORE: the program meets the end of CAPTURE once, and
# MORE is appended to it right then; its output is the scan of CAPTURE
# alone.
grows() {
  local name=$1
  printf "$2" > stood.txt
  printf "$2" > grown.txt
  "$program" stood.txt > stood.out
  QUORVEL_GROW_AT_END=$(printf "$3") LD_PRELOAD=$shim "$program" grown.txt > grown.out
  local rc=$?
  check "$name: exit code" test $rc = 0
  check "$name: the file grew" test "$(wc -c < grown.txt)" -gt "$(wc -c < stood.txt)"
  check "$name: the scan of the file as it stood" cmp -s grown.out stood.out
}
grows "a line cut at the end" '0100 0100\r\n0101 01' '01\r\n0102 0102\r\n'
grows "the end after a whole record" '0100 0100\r\n' '0102 0102\r\n'
grows "the end after the last CR" '0100 0100\r' '0102 0102\r\n'

# A terminal: a record typed without a line end, then ^D twice. The first
# ^D hands the record over, the second gives the end of the data, and the
# program ends with it.
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "$program /dev/stdin; echo \$? > '$work/rc'; sleep 60" 5>&-
pane_shows() { tmux -S "$socket" capture-pane -p -t 0 | grep -q "$1"; }
wait_for pane_shows 'The Quorvel Locater'
tmux -S "$socket" send-keys -t 0 -l '0101 0101'
tmux -S "$socket" send-keys -t 0 C-d C-d
deadline=30 wait_for test -s "$work/rc"
check "terminal: ends at the second ^D" test -s "$work/rc"
check "terminal: exit code" test "$(cat "$work/rc" 2>/dev/null)" = 0
check "terminal: the typed record is reported" wait_for pane_shows 'Quorvel located in sector 0101'

finish
