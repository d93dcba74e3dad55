#!/usr/bin/env bash
# The built Windows program, under Wine, where things go wrong around it: a
# reader that goes away, a full device, no standard output, Ctrl+C. Every
# run that is not ended from outside ends with exit code 0 and leaves
# correct output wherever output can be written.
set -u
program=$(realpath "$1")
wine=${WINE:-wine}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
socket="$work/tmux.sock"
trap 'tmux -S "$socket" kill-server 2>/dev/null; kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
source "$here/../script_helpers.sh"
require tmux tmux
require "$wine" wine
# Wine starts a program slowly, the more so on a loaded machine.
deadline=120

awk 'BEGIN { for (i = 0; i < 300000; i++)
               printf "%04d %04d\r\n", i % 10000, (i * 7919) % 10000 }' > big.txt
LC_ALL=C awk -f "$here/../../bench/quorvel.awk" big.txt > big.expected

"$wine" "$program" big.txt > big.out; rc=$?
check "redirected: exit code" test $rc = 0
check "redirected: the bytes" cmp -s big.expected big.out

# A file large enough to be scanned in pieces on every core: the same
# bytes, also to a reader that takes the first MiB and goes away.
awk 'BEGIN { for (i = 0; i < 700000; i++)
               printf "%04d %04d\r\n", i % 10000, (i * 7) % 10000 }' > pieces.txt
LC_ALL=C awk -f "$here/../../bench/quorvel.awk" pieces.txt > pieces.expected
"$wine" "$program" pieces.txt > pieces.out; rc=$?
check "in pieces: exit code" test $rc = 0
check "in pieces: the bytes" cmp -s pieces.expected pieces.out
"$wine" "$program" pieces.txt | head -c 1048576 > pieces-head.out
check "in pieces, to head -c: the bytes" cmp -s pieces-head.out <(head -c 1048576 pieces.expected)

# A reader that goes away ends the scan, with exit code 0.
("$wine" "$program" big.txt; echo $? > head.rc) | head -c 100 > head.out &
check "reader went away: the scan ends" wait_for test -s head.rc
wait
check "reader went away: exit code" test "$(cat head.rc)" = 0
check "reader went away: what it read" cmp -s head.out <(head -c 100 big.expected)

"$wine" "$program" big.txt > /dev/full; rc=$?
check "full device: exit code" test $rc = 0

"$wine" "$program" big.txt >&-; rc=$?
check "no standard output: exit code" test $rc = 0

# Ctrl+C at the console while the capture waits for more data (the test
# writes it): the program ends, and what it wrote before is all there.
mkfifo slow.fifo
exec 5<> slow.fifo
printf '0005 0005\r\n0006 0007\r\n' >&5
printf '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n0005Quorvel located in sector 0005\r\n0006' > ctrl-c.expected
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "'$wine' '$program' slow.fifo > ctrl-c.out; echo \$? > ctrl-c.rc; sleep 60" 5>&-
# Written out before the wait: the control handler is in place by then.
wait_for cmp -s ctrl-c.out ctrl-c.expected
tmux -S "$socket" send-keys -t 0 C-c
check "Ctrl+C: the program ends" wait_for test -s ctrl-c.rc
check "Ctrl+C: what was written" cmp -s ctrl-c.out ctrl-c.expected
exec 5>&-

# Ctrl+C at the console while standard output cannot take a byte (a FIFO
# whose reader holds it open and reads no more than its first byte): the
# program still ends. That byte tells that the program runs, with its
# control handler in place; before that a Ctrl+C would reach only Wine.
mkfifo stalled.fifo
exec 3<> stalled.fifo
# A server of its own: a new one on the first's socket may find it still
# going away.
tmux -S "$socket" kill-server 2>/dev/null
socket="$work/tmux-stalled.sock"
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "'$wine' '$program' big.txt > stalled.fifo; echo \$? > stalled.rc; sleep 60" 3>&-
first_byte() { read -r -t 1 -N 1 -u 3 _; }
check "Ctrl+C with output stalled: the program writes" wait_for first_byte
tmux -S "$socket" send-keys -t 0 C-c
check "Ctrl+C with output stalled: the program ends" wait_for test -s stalled.rc
exec 3<&-

finish
