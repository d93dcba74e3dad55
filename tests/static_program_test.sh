#!/usr/bin/env bash
# The .tar.gz's static program: linked with no loader and no shared
# library, so that it starts with no descriptor to spare. With the
# standard handles closed in every combination it must end with exit code
# 0 and, where standard output is open, write the scan of nothing under a
# limit of three descriptors (a capture is never kept as a standard
# handle, and there is no other number for it) and the whole scan under a
# limit of four. The dynamic program fails to start under three: its
# loader finds no descriptor for its libraries.
#
# static_program_test.sh PROGRAM MAKE_CAPTURE
set -u
source "$(dirname "$0")/script_helpers.sh"
require readelf binutils; require prlimit util-linux; require mawk mawk
program=$(realpath "$1")
make_capture=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
expected_of() { LC_ALL=C mawk -f "$here/../bench/quorvel.awk" "$1"; }

readelf -lW "$program" > headers 2>&1
readelf -dW "$program" > dynamic 2>&1
check "readelf reads the program" grep -q 'program headers' headers
check "no program interpreter" test "$(grep -c INTERP headers)" == 0 || grep INTERP headers
check "no shared library needed" test "$(grep -c NEEDED dynamic)" == 0 || grep NEEDED dynamic

"$make_capture" 3000 11 50 > capture.txt
expected_of capture.txt > capture.expected
: > empty.txt
expected_of empty.txt > nothing.expected
for limit in 3 4; do
  for closed in "" 0 1 2 01 02 12 012; do
    redirections=""
    [[ $closed == *0* ]] && redirections+=" <&-"
    [[ $closed == *2* ]] && redirections+=" 2>&-"
    if [[ $closed == *1* ]]; then
      redirections+=" >&-"
    else
      redirections+=" > out"
    fi
    rm -f out
    # With no descriptor of this script's or of its caller's left open.
    (
      for fd in $(ls /proc/$BASHPID/fd); do
        ((fd > 2)) && eval "exec $fd>&-"
      done
      eval "exec prlimit --nofile=$limit \"\$program\" capture.txt $redirections"
    )
    rc=$?
    name="$limit descriptors, ${closed:-no handle} closed"
    check "$name: exit code" test $rc == 0
    if [[ $closed != *1* ]]; then
      expected=capture.expected
      ((limit == 3)) && expected=nothing.expected
      check "$name: output" cmp -s "$expected" out
    fi
  done
done

finish
