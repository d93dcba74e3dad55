#!/usr/bin/env bash
# The built program where things go wrong around it: closed standard
# streams, full or vanishing output, slow and unseekable input, files that
# change under it, signals. Every run must end with exit code 0 (or by the
# signal sent) and leave correct output wherever output can be written.
set -u
source "$(dirname "$0")/script_helpers.sh"; require mawk mawk; require /usr/bin/time time; require taskset util-linux
program=$(realpath "$1")
make_capture=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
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

# Input that arrives slowly, through a FIFO, in small pieces: each piece
# is written only once the program has taken the one before and written
# out what it made of it, which it does before it waits for more, so every
# read after the first finds the FIFO empty.
mkfifo pieces.fifo
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
grown_past() { (($(size_of "$1") > $2)); }
(
  exec > pieces.fifo
  split -b 1000 small.txt piece.
  for p in piece.*; do
    before=$(size_of fifo.out)
    cat "$p"
    wait_for grown_past fifo.out "$before" || echo "$p" >> pieces.unseen
  done
) &
"$program" pieces.fifo > fifo.out; rc=$?
wait
check "FIFO in pieces: exit code" test $rc = 0
check "FIFO in pieces: output" cmp -s fifo.out small.expected
check "FIFO in pieces: each piece taken before the next came" test ! -e pieces.unseen

cat small.txt | "$program" /dev/stdin > stdin.out; rc=$?
check "/dev/stdin from a pipe: exit code" test $rc = 0
check "/dev/stdin from a pipe: output" cmp -s stdin.out small.expected

# While the input waits, everything produced so far is written. The test
# writes the capture itself.
mkfifo waiting.fifo
exec 5<> waiting.fifo
printf '0001 0002\r\n0042 0042\r\n' >&5
"$program" waiting.fifo > waiting.out 5>&- &
pid=$!
printf '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n00010042Quorvel located in sector 0042\r\n' > waiting.early
check "output written while the input waits" wait_for cmp -s waiting.out waiting.early
printf '0043 0043\r\n' >&5
exec 5>&-
wait $pid; rc=$?
check "waiting input: exit code" test $rc = 0
check "waiting input: final output" cmp -s waiting.out <(cat waiting.early; printf '0043Quorvel located in sector 0043\r\n    ')

# A terminating signal loses nothing produced before it: what reached the
# file is exactly the start of the full output, and the signal ends it.
# Job control keeps SIGINT from being ignored in the background jobs.
# (tests/program_signals_test.sh has the signals in every state of the
# output.)
head -c -4 small.expected > small.before-erase
set -m
for signal in TERM INT HUP; do
  mkfifo "signal-$signal.fifo"
  exec 5<> "signal-$signal.fifo"
  cat small.txt >&5
  "$program" "signal-$signal.fifo" > "signal-$signal.out" 5>&- &
  pid=$!
  # All of it is written before the program waits for more input.
  wait_for cmp -s "signal-$signal.out" small.before-erase
  kill -s "$signal" $pid
  wait $pid; rc=$?
  exec 5>&-
  check "SIG$signal ends the process" test $rc = $((128 + $(kill -l "$signal")))
  check "SIG$signal keeps the output" cmp -s "signal-$signal.out" small.before-erase
done
set +m

# Once the reader of standard output has gone, nothing the scan does can be
# seen: it ends, with exit code 0, whether the capture never ends or never
# sends another byte.
ends_with_its_reader() {  # NAME CAPTURE
  rm -f "$1.pid" "$1.rc"
  ("$program" "$2" & echo $! > "$1.pid"; wait $!; echo $? > "$1.rc") | head -c 5 > "$1.head" &
  if ! check "$1, reader gone: ends" wait_for test -s "$1.rc"; then
    kill -KILL "$(cat "$1.pid")"
  fi
  wait
  check "$1, reader gone: exit code 0" test "$(cat "$1.rc")" = 0
  check "$1, reader gone: the reader's bytes" cmp -s "$1.head" <(head -c 5 small.expected)
}
ends_with_its_reader "endless device" /dev/zero
mkfifo silent.fifo
exec 4<> silent.fifo
ends_with_its_reader "silent FIFO" silent.fifo
exec 4<&-

# Files that change while they are scanned: one truncated while the scan
# is held mid-file by an output nobody reads. Once the output moves again,
# the scan goes on through what it had read ahead, finds the end there,
# erases and ends: its output is exactly that of the capture cut at a line
# end. Line by line the reads are pieces of 64 KiB from the start of the
# file; on two cores, the 8 pieces of 1 MiB its buffers hold, each read
# past its end to finish its last line (on every core, the buffers could
# hold the whole file). So the cut lies within what was read, and less
# than a piece before its end.
cp big.txt shrinking.txt
mkfifo shrinking.fifo
exec 5<> shrinking.fifo
taskset -c "$(cores 2)" "$program" shrinking.txt > shrinking.fifo 5>&- &
pid=$!
stalled() {  # asleep, with nothing read or written since the last look
  local look
  look="$(cut -d' ' -f3 /proc/$pid/stat) $(grep -E '^(r|w)char' /proc/$pid/io)"
  [[ $look == S* && $look == "${last_look:-}" ]] && return 0
  last_look=$look
  return 1
}
wait_for stalled
read_so_far=$(grep '^rchar' /proc/$pid/io | cut -d' ' -f2)
: > shrinking.txt
exec 6< shrinking.fifo
exec 5>&-
cat <&6 > shrinking.out
exec 6<&-
wait $pid; rc=$?
piece=65536
[[ $(cores 2) == *,* ]] && piece=$((1024 * 1024))
# What the program read besides the capture (its libraries, and the
# sanitizers' own reads) is far less than a piece, so the capture's bytes
# read end less than two pieces before the count.
least_read=$((read_so_far > 2 * piece ? read_so_far - 2 * piece : 0))
# The scan's output before its erase, and the least and most of it: those
# of the capture cut there and at the end of what was read.
shown=$(($(stat -c %s shrinking.out) - 4))
least=$(($(expected_of <(head -c "$least_read" big.txt) | wc -c) - 4))
most=$(($(expected_of <(head -c "$read_so_far" big.txt) | wc -c) - 4))
check "truncated while scanned: exit code" test $rc = 0
check "truncated while scanned: held mid-file" test "$least_read" -gt 0 -a "$read_so_far" -lt "$(stat -c %s big.txt)"
check "truncated while scanned: the output of a capture cut where it was read" \
  cmp -s -n "$shown" shrinking.out big.expected
check "truncated while scanned: cut at a line end" \
  grep -q '^[0-9]' <(tail -c +$((shown + 1)) big.expected | head -c 1)
check "truncated while scanned: cut within what was read" \
  test "$least" -le "$shown" -a "$shown" -le "$most"
check "truncated while scanned: ends with the erase" test "$(tail -c 4 shrinking.out)" = "    "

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
# On one core it is read line by line; on all of them in pieces, whose
# bytes and output buffers take at most 128 MiB, far less here.
truncate -s 1G nocr.txt
empty_scan=$'\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n    '
# Under the sanitizers, whose run-time and shadow take some memory of their
# own, 1 MiB more.
most=$((${QUORVEL_SANITIZED:+1024} + 8192))
taskset -c "$(first_core)" /usr/bin/time -f '%M' -o nocr.mem "$program" nocr.txt > nocr.out; rc=$?
check "1 GiB without CR, one core: exit code" test $rc = 0
check "1 GiB without CR, one core: empty scan" cmp -s nocr.out <(printf '%s' "$empty_scan")
check "1 GiB without CR, one core: at most $((most / 1024)) MiB resident" test "$(tail -n 1 nocr.mem)" -le $most
/usr/bin/time -f '%M' -o nocr.mem "$program" nocr.txt > nocr.out; rc=$?
check "1 GiB without CR, every core: exit code" test $rc = 0
check "1 GiB without CR, every core: empty scan" cmp -s nocr.out <(printf '%s' "$empty_scan")
check "1 GiB without CR, every core: at most 64 MiB resident" test "$(tail -n 1 nocr.mem)" -le 65536
rm -f nocr.txt

# A capture past 4 GiB: records after 5 GiB of data are read and reported
# (a sparse file, so it costs no disk). The first line ends 2 bytes before
# 4 GiB, so that the chunk which ends it also ends where the count of bytes
# read passes 2^32: the record right after it is read from its first byte.
truncate -s 5G huge.txt
printf '\r1234 1234\r\n' |
  dd of=huge.txt bs=1 seek=$((4 * 1024 * 1024 * 1024 - 2)) conv=notrunc status=none
printf '\r\n0001 0002\r\n0042 0042\r\n' >> huge.txt
"$program" huge.txt > huge.out; rc=$?
check "5 GiB capture: exit code" test $rc = 0
check "5 GiB capture: the record at 4 GiB and those at its end" cmp -s huge.out \
  <(printf '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n1234Quorvel located in sector 1234\r\n00010042Quorvel located in sector 0042\r\n    ')
rm -f huge.txt

finish
