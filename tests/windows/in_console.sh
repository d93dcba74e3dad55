#!/usr/bin/env bash
# in_console.sh COMMAND...: runs a GoogleTest program in an 80x25 tmux pane,
# where Wine gives it a console, and passes when it ran a test and every
# test it ran passed (a test that finds no console skips).
set -u
source "$(dirname "$0")/../script_helpers.sh"
require tmux tmux
work=$(mktemp -d)
socket="$work/tmux.sock"
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
printf -v command '%q ' "$@"
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "$command > '$work/log' 2>&1; echo \$? > '$work/rc'"
for _ in $(seq 300); do [[ -s $work/rc ]] && break; sleep 0.2; done
cat "$work/log"
[[ $(cat "$work/rc" 2>/dev/null) == 0 ]] && grep -q '^\[  PASSED  \]' "$work/log" &&
  ! grep -q '^\[  SKIPPED \]' "$work/log"
