#!/usr/bin/env bash
# The built program when its reader goes away for good without a closed
# pipe: a terminal that hangs up while SIGHUP is ignored (as under nohup),
# and a Unix socket's reader that shuts its reading side while nothing is
# written. It
# must end at once with exit code 0, as for a closed pipe.
set -u
source "$(dirname "$0")/script_helpers.sh"; require tmux tmux
program=$(realpath "$1")
shut_reader=$(realpath "$2")
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; for s in "$work"/*.sock; do tmux -S "$s" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT
cd "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
gone() { ! kill -0 "$1" 2>/dev/null; }

# hang_up NAME FEED FILE: the program scans FILE, fed by the shell words
# FEED, on a tmux pane with SIGHUP ignored; once it shows its banner, the
# terminal is closed by ending tmux, which closes the pty's master.
hang_up() {
  local name=$1 feed=$2 file=$3 socket=$work/$1.sock
  rm -f pid rc
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "trap '' HUP; $feed sh -c 'echo \$\$ > $work/pid; exec $program $file'; echo \$? > $work/rc" 5>&-
  check "$name: starts" wait_for test -s pid || return
  wait_for sh -c "tmux -S '$socket' capture-pane -p -t 0 | grep -q 'Quorvel Locater'"
  tmux -S "$socket" kill-server
  deadline=20 wait_for gone "$(cat pid)"
  check "$name: ends once the terminal hangs up" gone "$(cat pid)"
  kill "$(cat pid)" 2>/dev/null
  wait_for test -s rc
  check "$name: exit code" test "$(cat rc)" = 0
}
# Records without end, each one a progress value written to the terminal.
hang_up "records from a pipe" "yes \$'0101 0102\\r' |" /dev/stdin
# A FIFO that stays silent: the hang-up is seen while the input waits.
mkfifo silent.fifo
exec 3<> silent.fifo
hang_up "input that waits" "" silent.fifo

exec 3>&-

# A Unix socket's reader reads the banner block, which goes out as the
# capture is opened, then shuts its reading side. A capture far too large
# to read through in the time allowed (1 TiB of zeros, a hole in the file)
# makes no more output before its end, so only a look can see the reader.
truncate -s 1T hole.txt
banner_block=$'\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n'
timeout 30 "$shut_reader" ${#banner_block} "$program" hole.txt; rc=$?
check "a Unix socket's reader shut its reading side: ends with exit code 0" test $rc = 0

finish
