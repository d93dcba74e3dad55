#!/usr/bin/env bash
# The DOS host's own test under DOSBox (HOSTTEST.COM): its services on real
# DOS files and the DOS codes of what DOS refuses. Passes when the program
# reports every check passed and ends with exit code 0.
#
# host_test.sh PROGRAMS_FOLDER
set -u
source "$(dirname "$0")/dosbox.sh"
dos_programs=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/FOLDER"
mapfile -t record < <(dos_exit_code_lines)
dos_batch "$work" 'D:\HOSTTEST.COM RESULT.TXT' "${record[@]}"
dos_run "$work" || exit 1
if [[ ! -f $work/RESULT.TXT ]]; then
  echo "FAIL HOSTTEST.COM wrote no results"
  exit 1
fi
tr -d '\r' < "$work/RESULT.TXT"
check "every check passed" grep -q '^[0-9]* passed, 0 failed' "$work/RESULT.TXT"
check "exit code" test "$(dos_exit_code "$work")" == 0
finish
