#!/usr/bin/env bash
# The screen a program leaves in an 80x25 terminal (tmux) after a scan: its
# rows, the blank ones at the bottom left off, in OUT.txt, and the cursor's
# column and row (from 0) in OUT.cursor. Shared by draw.sh, which draws the
# README's picture from them, and tests/picture_test.sh.
#
#   screen.sh PROGRAM CAPTURE OUT
set -u
program=$(realpath "$1")
capture=$(realpath "$2")
out=$3
work=$(mktemp -d)
socket=$work/tmux.sock
trap 'tmux -S "$socket" kill-server 2> /dev/null; rm -rf "$work"' EXIT
# From the capture's folder, as the README runs it.
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$(dirname "$capture")" \
  "env LC_ALL=C.UTF-8 TERM=screen '$program' '$capture'; echo \$? > '$work/rc'; sleep 60"
for ((i = 0; i < 3000; i += 1)); do
  [[ -s $work/rc ]] && break
  sleep 0.02
done
[[ -s $work/rc ]] || { echo "the program did not end" >&2; exit 1; }
# Drawn by now: the program's last bytes reach the pane before it ends.
tmux -S "$socket" capture-pane -p -t 0 | sed -e :a -e '/^[[:space:]]*$/{$d;N;ba' -e '}' > "$out.txt"
tmux -S "$socket" display -p -t 0 '#{cursor_x} #{cursor_y}' > "$out.cursor"
