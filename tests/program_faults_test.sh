#!/usr/bin/env bash
# The built program where things go wrong around it: closed standard
# streams, full or vanishing output, slow and unseekable input, files that
# change under it, signals. Every run must end with exit code 0 (or by the
# signal sent) and leave correct output wherever output can be written.
set -u
source "$(dirname "$0")/script_helpers.sh"; require mawk mawk; require /usr/bin/time time
program=$(realpath "$1")
make_capture=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
failures=0
checks=0

fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() {  # check NAME CONDITION...
  local name=$1; shift
  checks=$((checks + 1))
  "$@" || fail "$name"
}
expected_of() { LC_ALL=C mawk -f "$here/../bench/quorvel.awk" "$1"; }

"$make_capture" 3000 11 50 > small.txt
expected_of small.txt > small.expected
"$make_capture" 3000000 12 > big.txt
expected_of big.txt > big.expected

# Closed standard streams.
"$program" small.txt <&- > out.1; rc=$?
check "stdin closed: exit code" test $rc = 0
check "stdin closed: output" cmp -s out.1 small.expected
"$program" small.txt <&- 2>&- > out.2; rc=$?
check "stdin and stderr closed: exit code" test $rc = 0
check "stdin and stderr closed: output" cmp -s out.2 small.expected
"$program" small.txt >&-; rc=$?
check "stdout closed: exit code" test $rc = 0

# Output that cannot be written, or stops being read.
"$program" small.txt > /dev/full; rc=$?
check "stdout on /dev/full: exit code" test $rc = 0
"$program" big.txt | head -c 10 > head.out
rcs=("${PIPESTATUS[@]}")
check "reader goes away: exit code" test "${rcs[0]}" = 0
check "reader goes away: its bytes" cmp -s head.out <(head -c 10 big.expected)

# A file that reaches the size limit is a full device, not the end.
(ulimit -f 64; exec "$program" big.txt > limited.out); rc=$?
check "file size limit: exit code" test $rc = 0
check "file size limit: the bytes that fit" cmp -s limited.out <(head -c 65536 big.expected)

# Input that arrives slowly, through a FIFO, in small pieces with pauses.
mkfifo pieces.fifo
(
  exec > pieces.fifo
  split -b 1000 small.txt piece.
  for p in piece.*; do cat "$p"; sleep 0.02; done
) &
"$program" pieces.fifo > fifo.out; rc=$?
wait
check "FIFO in pieces: exit code" test $rc = 0
check "FIFO in pieces: output" cmp -s fifo.out small.expected

cat small.txt | "$program" /dev/stdin > stdin.out; rc=$?
check "/dev/stdin from a pipe: exit code" test $rc = 0
check "/dev/stdin from a pipe: output" cmp -s stdin.out small.expected

# While the input waits, everything produced so far is written.
mkfifo waiting.fifo
(
  exec > waiting.fifo
  printf '0001 0002\r\n0042 0042\r\n'
  sleep 3
  printf '0043 0043\r\n'
) &
"$program" waiting.fifo > waiting.out &
pid=$!
sleep 1
printf '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n00010042Quorvel located in sector 0042\r\n' > waiting.early
check "output written while the input waits" cmp -s waiting.out waiting.early
wait $pid; rc=$?
wait
check "waiting input: exit code" test $rc = 0
check "waiting input: final output" cmp -s waiting.out <(cat waiting.early; printf '0043Quorvel located in sector 0043\r\n    ')

# A terminating signal loses nothing produced before it: what reached the
# file is exactly the start of the full output, and the signal ends it.
# Job control keeps SIGINT from being ignored in the background jobs.
set -m
for signal in TERM INT HUP; do
  mkfifo "signal-$signal.fifo"
  (
    exec > "signal-$signal.fifo"
    cat small.txt
    sleep 5
  ) &
  writer=$!
  "$program" "signal-$signal.fifo" > "signal-$signal.out" &
  pid=$!
  sleep 0.5
  kill -s "$signal" $pid
  wait $pid; rc=$?
  kill $writer 2>/dev/null; wait $writer 2>/dev/null
  check "SIG$signal ends the process" test $rc -ge 128
  check "SIG$signal keeps the output" cmp -s "signal-$signal.out" <(head -c -4 small.expected)
done
set +m

# A terminating signal ends the program at once even while standard output
# cannot take a byte: a FIFO whose reader holds it open and never reads.
# Nothing is written twice: what reached the FIFO is the start of the
# output.
set -m
for signal in TERM INT HUP; do
  mkfifo "stalled-$signal.fifo"
  exec 3<> "stalled-$signal.fifo"
  "$program" big.txt > "stalled-$signal.fifo" &
  pid=$!
  sleep 0.5
  kill -s "$signal" $pid
  ended=no
  for _ in $(seq 20); do
    kill -0 $pid 2>/dev/null || { ended=yes; break; }
    sleep 0.05
  done
  [[ $ended == no ]] && kill -KILL $pid
  wait $pid; rc=$?
  check "SIG$signal with output stalled: ends within a second" test $ended = yes
  check "SIG$signal with output stalled: the signal's status" \
    test $rc = $((128 + $(kill -l "$signal")))
  timeout 5 cat <&3 > "stalled-$signal.got" &
  sleep 0.3; exec 3<&-; wait
  check "SIG$signal with output stalled: output is a prefix" \
    cmp -s "stalled-$signal.got" <(head -c "$(stat -c %s "stalled-$signal.got")" big.expected)
done
set +m

# A signal that was ignored at start stays ignored.
mkfifo ignored.fifo
(exec > ignored.fifo; cat small.txt; sleep 1.5) &
writer=$!
(trap '' TERM; exec "$program" ignored.fifo > ignored.out) &
pid=$!
sleep 0.5
kill -TERM $pid
wait $pid; rc=$?
wait $writer
check "ignored SIGTERM: the scan goes on to its end" test $rc = 0
check "ignored SIGTERM: all of the output" cmp -s ignored.out small.expected

# Once the reader of standard output has gone, nothing the scan does can be
# seen: it ends, with exit code 0, whether the capture never ends or never
# sends another byte.
ends_with_its_reader() {  # NAME CAPTURE
  local start=$SECONDS
  timeout 10 "$program" "$2" | head -c 5 > "$1.head"
  local rcs=("${PIPESTATUS[@]}")
  check "$1, reader gone: exit code 0" test "${rcs[0]}" = 0
  check "$1, reader gone: ends at once" test $((SECONDS - start)) -le 2
  check "$1, reader gone: the reader's bytes" cmp -s "$1.head" <(head -c 5 small.expected)
}
ends_with_its_reader "endless device" /dev/zero
mkfifo silent.fifo
exec 4<> silent.fifo
ends_with_its_reader "silent FIFO" silent.fifo
exec 4<&-

# Files that change while they are scanned.
cp big.txt shrinking.txt
"$program" shrinking.txt > shrinking.out &
pid=$!
sleep 0.05
: > shrinking.txt
wait $pid; rc=$?
check "truncated while scanned: exit code" test $rc = 0
check "truncated while scanned: ends with the erase" test "$(tail -c 4 shrinking.out)" = "    "
check "truncated while scanned: output is a prefix" \
  cmp -s <(head -c -4 shrinking.out) <(head -c $(($(stat -c %s shrinking.out) - 4)) big.expected)

cp big.txt growing.txt
"$program" growing.txt > growing.out &
pid=$!
for i in $(seq 200); do printf '9%03d 9%03d\r\n' $i $i >> growing.txt; done
wait $pid; rc=$?
check "appended while scanned: exit code" test $rc = 0
check "appended while scanned: all of the original part" \
  cmp -s <(head -c -4 big.expected) <(head -c $(($(stat -c %s big.expected) - 4)) growing.out)
check "appended while scanned: ends with the erase" test "$(tail -c 4 growing.out)" = "    "

# A 1 GiB capture with no CR at all: one line, far too long for a record.
truncate -s 1G nocr.txt
/usr/bin/time -f '%M' -o nocr.mem timeout 120 "$program" nocr.txt > nocr.out; rc=$?
check "1 GiB without CR: exit code" test $rc = 0
check "1 GiB without CR: empty scan" cmp -s nocr.out <(printf '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n    ')
check "1 GiB without CR: at most 8 MiB resident" test "$(tail -n 1 nocr.mem)" -le 8192
rm -f nocr.txt

# A capture past 4 GiB: records after 5 GiB of data are read and reported
# (a sparse file, so it costs no disk).
truncate -s 5G huge.txt
printf '\r\n0001 0002\r\n0042 0042\r\n' >> huge.txt
timeout 120 "$program" huge.txt > huge.out; rc=$?
check "5 GiB capture: exit code" test $rc = 0
check "5 GiB capture: the records at its end" cmp -s huge.out \
  <(printf '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n00010042Quorvel located in sector 0042\r\n    ')
rm -f huge.txt

echo "$((checks - failures)) passed, $failures failed"
[[ $failures == 0 ]]
