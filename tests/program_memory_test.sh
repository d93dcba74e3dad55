#!/usr/bin/env bash
# The built program when memory runs out: an opening that cannot get even
# its least memory is refused, so the scan is of nothing, and the program
# still ends with exit code 0 and nothing on standard error (never the C++
# library's "terminate called ..." and an abort). Memory runs out two ways:
# a shim's malloc that fails from its n-th call on, for every n up to the
# run that needs no failing call; and a sweep of address-space limits, from
# one too small to load the program to one that holds every buffer whole,
# where memory short of a buffer only makes it smaller.
set -u
source "$(dirname "$0")/script_helpers.sh"; require prlimit util-linux
program=$(realpath "$1")
make_capture=$(realpath "$2")
shim=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$make_capture" 300 10 > capture.txt
"$program" capture.txt > whole.out
"$program" missing.txt > nothing.out
check "the scan finds records" test "$(wc -c < whole.out)" -gt "$(wc -c < nothing.out)"

# outcome NAME: sets got to the last run's outcome, as one word: "none"
# (the command tail got no memory: nothing written), "nothing" (the
# opening was refused), "whole"; or counts a failure and fails.
outcome() {
  local name=$1
  got=
  if [[ $rc != 0 || -s run.err ]]; then
    check "$name: exit code 0 and nothing on standard error" false
    echo "  exit code $rc; standard error: $(head -c 200 run.err)"
    return 1
  fi
  if [[ ! -s run.out ]]; then
    got=none
  elif cmp -s run.out nothing.out; then
    got=nothing
  elif cmp -s run.out whole.out; then
    got=whole
  else
    check "$name: output is none, the scan of nothing, or the whole scan" false
    return 1
  fi
}

# The shim's failing malloc, from its first call on, then from each later one.
seen=
for ((n = 0; n < 100; n++)); do
  QUORVEL_FAIL_MALLOC_FROM=$n LD_PRELOAD=$shim "$program" capture.txt > run.out 2> run.err
  rc=$?
  outcome "malloc failing from call $n" || break
  seen+=" $got"
  [[ $got == whole ]] && break
done
check "failing malloc: the tail's memory missing, then openings refused, then a whole scan" \
  grep -Eq '^ none( nothing)+ whole$' <<< "$seen" || echo "  outcomes:$seen"

# Address-space limits in steps of 4 KiB, on a capture of one record and on
# one of 1 MB. Below some limit the loader cannot map the program and its
# libraries; just above it the program may not start (the command tail gets
# no memory: nothing written). From the first limit where it starts, on up
# to 4 MiB above the loader's floor, where every buffer has its whole size,
# every run gives the bytes of a run with no limit: a buffer short of its
# memory is smaller, and an opening is never refused.
printf '1234 1234\r\n' > one_record.txt
awk 'BEGIN { for (i = 0; i < 95000; i++) printf "%04d %04d\r\n", i % 10000, (i % 3 ? i + 1 : i) % 10000 }' > megabyte.txt
for capture in one_record megabyte; do "$program" $capture.txt > $capture.whole; done

# run_limited KIB CAPTURE: one run, as "KIB CAPTURE OUTCOME": "unloaded"
# (the loader failed), "none", "whole", or what went wrong.
run_limited() {
  local kib=$1 capture=$2 out=limited.$1.$2
  prlimit --as=$((kib * 1024)) "$program" $capture.txt > $out.out 2> $out.err
  local rc=$? got
  if [[ $rc == 127 ]] && grep -Eq 'error while loading shared libraries|cannot allocate TLS|out of memory' $out.err; then
    got=unloaded
  elif [[ $rc == 139 && ! -s $out.out && ! -s $out.err ]]; then
    # A few KiB above its floor, i386's loader can die of a failed map of
    # its own, with nothing said (strace: the SIGSEGV comes right after
    # ld.so's mmap2 of 8 KiB fails, before the program runs). Allowed only
    # below every limit where the program ran.
    got=loader-crashed
  elif [[ $rc != 0 || -s $out.err ]]; then
    got="exit-code-$rc-and-standard-error:$(head -c 100 $out.err | tr -c '[:graph:]' _)"
  elif [[ ! -s $out.out ]]; then
    got=none
  elif cmp -s $out.out $capture.whole; then
    got=whole
  else
    got="$(wc -c < $out.out)-bytes"
  fi
  rm -f $out.out $out.err
  echo "$kib $capture $got"
}
export -f run_limited
export program

floor=
for ((kib = 1024; kib < 65536; kib += 4)); do
  if [[ $(run_limited $kib one_record) != *unloaded ]]; then floor=$kib; break; fi
done
check "address-space sweep: the program loads below 64 MiB" test -n "$floor"
if [[ -n $floor ]]; then
  for ((kib = floor; kib < floor + 4096; kib += 4)); do
    echo "$kib one_record"
    echo "$kib megabyte"
  done | xargs -P 4 -n 2 bash -c 'run_limited "$@"' _ > sweep.txt
  for capture in one_record megabyte; do
    outcomes=$(awk -v c=$capture '$2 == c' sweep.txt | sort -n | awk '{ print $3 }' | uniq -c | awk '{ printf " %s", $2 }')
    started=$(awk -v c=$capture '$2 == c && $3 != "none" && $3 != "loader-crashed"' sweep.txt | sort -n | head -n 1 | awk '{ print $1 }')
    echo "address-space limits, $capture: loaded from $floor KiB, started from ${started:-no} KiB; outcomes in order:$outcomes"
    check "address-space sweep of $capture: not started, then the whole scan at every limit" \
      grep -Eq '^( loader-crashed)?( none)? whole$' <<< "$outcomes" ||
      awk -v c=$capture '$2 == c && $3 != "whole" && $3 != "none"' sweep.txt | sort -n | head -n 5
  done
fi

finish
