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

awk 'BEGIN { for (i = 0; i < 300000; i++)
               printf "%04d %04d\r\n", i % 10000, (i * 7919) % 10000 }' > big.txt
LC_ALL=C awk -f "$here/../../bench/quorvel.awk" big.txt > big.expected

"$wine" "$program" big.txt > big.out; rc=$?
check "redirected: exit code" test $rc = 0
check "redirected: the bytes" cmp -s big.expected big.out

# A reader that goes away ends the scan at once, with exit code 0.
start=$SECONDS
"$wine" "$program" big.txt | head -c 100 > head.out
rc=${PIPESTATUS[0]}
check "reader went away: exit code" test "$rc" = 0
check "reader went away: what it read" cmp -s head.out <(head -c 100 big.expected)
check "reader went away: at once" test $((SECONDS - start)) -lt 20

"$wine" "$program" big.txt > /dev/full; rc=$?
check "full device: exit code" test $rc = 0

"$wine" "$program" big.txt >&-; rc=$?
check "no standard output: exit code" test $rc = 0

# Ctrl+C at the console while the capture waits for more data: the program
# ends, and what it wrote before is all there.
mkfifo slow.fifo
(
  exec > slow.fifo
  printf '0005 0005\r\n0006 0007\r\n'
  sleep 20
) &
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "'$wine' '$program' slow.fifo > ctrl-c.out; echo \$? > ctrl-c.rc; sleep 30"
for _ in $(seq 50); do [[ -s ctrl-c.out ]] && break; sleep 0.1; done
sleep 0.5
tmux -S "$socket" send-keys -t 0 C-c
for _ in $(seq 50); do [[ -s ctrl-c.rc ]] && break; sleep 0.1; done
check "Ctrl+C: the program ends" test -s ctrl-c.rc
check "Ctrl+C: what was written" cmp -s ctrl-c.out \
  <(printf '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n0005Quorvel located in sector 0005\r\n0006')

# Ctrl+C at the console while standard output cannot take a byte (a FIFO
# whose reader holds it open and never reads): the program still ends.
mkfifo stalled.fifo
exec 3<> stalled.fifo
tmux -S "$socket" kill-server 2>/dev/null
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "'$wine' '$program' big.txt > stalled.fifo; echo \$? > stalled.rc; sleep 30"
# Wine may still be starting the program when the first Ctrl+C comes.
for _ in $(seq 10); do
  sleep 1
  tmux -S "$socket" send-keys -t 0 C-c
  [[ -s stalled.rc ]] && break
done
sleep 1
check "Ctrl+C with output stalled: the program ends" test -s stalled.rc
exec 3<&-

finish
