#!/usr/bin/env bash
# The built Windows program, under Wine, with a command tail that holds
# nearly all of the string space: Windows finds capture.txt under the name
# "capture.txt" and 32,589 blanks, as it drops trailing blanks. The space
# the name holds leaves too little room for the 300-byte first line, which
# must be passed, and the records after it read as usual; the scan must
# end.
set -u
program=$(realpath "$1")
wine=${WINE:-wine}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
source "$here/../script_helpers.sh"
require "$wine" wine

printf '%0300d\r\n0001 0001\r\n0002 0003\r\n' 0 > capture.txt
printf '\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n%s' \
  '0001Quorvel located in sector 0001'$'\r\n''0002    ' > expected
name="capture.txt$(printf '%*s' 32589 '')"
# A scan that never ends is the fault looked for: a generous deadline.
timeout 120 "$wine" "$program" "$name" > actual 2> /dev/null
rc=$?
check "the scan ends with exit code 0" test $rc = 0
check "the records after the long line are reported" cmp -s expected actual
finish
