#!/usr/bin/env bash
# The built Windows program on real capture files, under Wine: the same
# fixture table as on Linux. Wine hands the program its arguments in UTF-16
# from the terminal's character set, so that is UTF-8 here.
set -u
source "$(dirname "$0")/../script_helpers.sh"
require "${WINE:-wine}" wine
program=$(realpath "$1")
export LC_ALL=C.UTF-8
# Windows drops the trailing blanks and dots of a file name.
trailing_blank_file=x
run_program() { "${WINE:-wine}" "$program" "$@"; }
source "$(dirname "$0")/../program_fixtures.sh"
