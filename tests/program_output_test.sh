#!/usr/bin/env bash
# The built program on real capture files, on Linux: the fixture table run
# on the program itself.
set -u
program=$(realpath "$1")
run_program() { "$program" "$@"; }
source "$(dirname "$0")/program_fixtures.sh"
