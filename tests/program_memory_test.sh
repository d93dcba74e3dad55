#!/usr/bin/env bash
# The built program when memory runs out: an opening that cannot get its
# memory is refused, so the scan is of nothing, and the program still ends
# with exit code 0 and nothing on standard error (never the C++ library's
# "terminate called ..." and an abort). Memory runs out two ways: a shim's
# malloc that fails from its n-th call on, for every n up to the run that
# needs no failing call; and a sweep of address-space limits, from one too
# small to load the program to one that holds a whole scan, so that the
# sweep still covers the openings if the buffers change size.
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

# Address-space limits in steps of 4 KiB. Below some limit the loader
# cannot map the program's libraries; above it every run ends well, until
# 64 runs in a row have given the whole scan. Whether some limit lets the
# program start but not open the file is the build's: the 64-bit build
# has such limits; in the 32-bit one the heap's first growth, made before
# the opening, already holds the opening's buffer.
started=
whole_runs=0
refused=0
for ((kib = 1024; kib < 65536 && whole_runs < 64; kib += 4)); do
  prlimit --as=$((kib * 1024)) "$program" capture.txt > run.out 2> run.err
  rc=$?
  if [[ -z $started && $rc == 127 ]] &&
    grep -Eq 'error while loading shared libraries|cannot allocate TLS' run.err; then
    continue
  fi
  started=${started:-$kib}
  outcome "address space of $kib KiB" || break
  [[ $got == nothing ]] && refused=$((refused + 1))
  [[ $got == whole ]] && whole_runs=$((whole_runs + 1))
done
echo "address-space limits: loaded from ${started:-no} KiB, $refused openings refused, then $whole_runs whole scans up to $kib KiB"
check "address-space sweep: the program started" test -n "$started"
check "address-space sweep: reached whole scans" test "$whole_runs" -ge 64

finish
