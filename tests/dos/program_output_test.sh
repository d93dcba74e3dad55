#!/usr/bin/env bash
# The built DOS program on real capture files, under DOSBox: the same
# fixture table as on Linux, each case a batch file that runs
# `QUORVEL.COM name>OUT.TXT` and records the exit code. The words of a
# case's command tail follow the program's name after one blank, as typed.
#
# program_output_test.sh PROGRAMS_FOLDER
set -u
source "$(dirname "$0")/dosbox.sh"
dos_programs=$(realpath "$1")
platform=dos
run_program() {
  local tail=
  (($#)) && tail=" $*"
  dos_scan "$PWD" "$tail" >&2 || return 1
  local rc
  rc=$(dos_exit_code "$PWD")
  [[ $rc == 0 ]] || { echo "exit code: $rc" >&2; return 1; }
  cat OUT.TXT
}
source "$(dirname "$0")/../program_fixtures.sh"
