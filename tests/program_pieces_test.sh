#!/usr/bin/env bash
# The built program on files large enough to be scanned in pieces, on 1 to
# 15 cores (as many as this machine lets it use): the bytes of the scan on
# one core, which goes line by line, to a file, to a pipe read slowly, to
# head -c N, and under the ending signals a prefix of them and the
# signal's status; a file that grows while it is scanned.
set -u
source "$(dirname "$0")/script_helpers.sh"; require taskset util-linux
program=$(realpath "$1")
make_capture=$(realpath "$2")
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
one_core() { taskset -c "$(first_core)" "$program" "$@"; }

# Captures of 0 bytes to some tens of MB: records with CR LF; the same
# with random bytes between them (CR, LF, ^Z and any other), so that lines
# of every length, lone LFs and a ^Z at some place come in pieces' edges;
# LF line ends only, one long line; records with CR alone.
: > empty.txt
"$make_capture" 381300 1 > just-under.txt   # a little under 4 MiB
"$make_capture" 3000000 2 7 > records.txt
{ for i in 1 2 3 4 5 6; do
    "$make_capture" 200000 "$i" 5
    head -c $((i * 70001)) /dev/urandom
  done; } > mixed.txt
tr -d '\r' < records.txt > lf-only.txt
tr -d '\n' < records.txt > cr-only.txt
captures=(empty just-under records mixed lf-only cr-only)
for c in "${captures[@]}"; do one_core "$c.txt" > "$c.expected"; done
check "the mixed capture holds a ^Z" grep -q $'\x1a' mixed.txt

most=$(cores 64 | tr ',' '\n' | wc -l)
for n in 1 2 3 4 8 12 15; do
  ((n <= most)) || continue
  for c in "${captures[@]}"; do
    taskset -c "$(cores $n)" "$program" "$c.txt" > out; rc=$?
    check "$c on $n cores, to a file: exit code" test $rc = 0
    check "$c on $n cores, to a file: the bytes" cmp -s out "$c.expected"
  done
done

# Through a pipe read a little at a time, and to readers that go away.
slow_reader() {  # 64 KiB at a time, until a read finds no more
  local got
  while got=$(dd bs=65536 count=1 iflag=fullblock status=none | tee -a "$1" | wc -c) && ((got > 0)); do
    sleep 0.002
  done
}
: > slow.out
"$program" records.txt | slow_reader slow.out
check "records to a slow pipe: the bytes" cmp -s slow.out records.expected
for n in 1 1000 100000 1048576 5000000 20000000; do
  "$program" mixed.txt | head -c $n > head.out
  rcs=("${PIPESTATUS[@]}")
  check "mixed to head -c $n: exit code" test "${rcs[0]}" = 0
  check "mixed to head -c $n: the bytes" cmp -s head.out <(head -c $n mixed.expected)
done

# The ending signals, at random moments: a prefix of the bytes, never a
# byte twice, and the signal's status.
cat records.txt records.txt records.txt records.txt > big.txt
one_core big.txt > big.expected
for i in $(seq 9); do
  signal=$(shuf -n 1 -e INT TERM HUP)
  "$program" big.txt > signal.out &
  pid=$!
  sleep "0.0$((RANDOM % 10))"
  kill -s "$signal" $pid 2>/dev/null
  wait $pid; rc=$?
  size=$(stat -c %s signal.out)
  check "SIG$signal $i: a prefix" cmp -s signal.out <(head -c "$size" big.expected)
  check "SIG$signal $i: the status" test $rc = $((128 + $(kill -l "$signal"))) -o "$size" = "$(stat -c %s big.expected)"
done

# A file that grows while it is scanned: all of what it held at the start,
# in order, then what is read of the rest, and the erase.
cp big.txt growing.txt
mkfifo growing.fifo
"$program" growing.txt > growing.fifo &
pid=$!
exec 6< growing.fifo
for i in $(seq 200); do printf '9%03d 9%03d\r\n' $i $i >> growing.txt; done
cat <&6 > growing.out
exec 6<&-
wait $pid; rc=$?
check "appended while scanned: exit code" test $rc = 0
check "appended while scanned: all of the original part" \
  cmp -s <(head -c -4 big.expected) <(head -c $(($(stat -c %s big.expected) - 4)) growing.out)
check "appended while scanned: ends with the erase" test "$(tail -c 4 growing.out)" = "    "
finish
