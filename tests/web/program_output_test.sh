#!/usr/bin/env bash
# The program's fixture table through the page in headless Chromium: each
# case's file is picked in one page, one after another, and the output is
# what "Save output" downloads. In the page the command tail is the picked
# file's name, so a case whose tail names no file that a user could pick
# (a missing file, a folder, a path through a file) cannot be given to it.
#
#   program_output_test.sh SITE_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/page_tools.sh"
site=$(realpath "$1")

# The runner (which starts the server and the browser) ends by itself, and
# closes both, once this script has ended and its input with it.
coproc RUNNER { exec node "$here/page_runner.mjs" "$site"; }
# Copies of the runner's pipes, which reach the subshells the cases run in
# (the coprocess's own do not).
exec {to_page}>&"${RUNNER[1]}" {from_page}<&"${RUNNER[0]}"
if ! read -r -t 120 reply <&"$from_page" || [[ $reply != ready ]]; then
  echo "FAIL: the page did not start: ${reply:-no answer}"
  exit 1
fi

# The file the tail names, as the native program would open it: the words
# joined by one blank, leading blanks and tabs dropped, capture.txt when
# nothing is left. The page can be given it only when it is a file.
run_program() {
  local tail="$*"
  tail="${tail#"${tail%%[! $'\t']*}"}"
  [[ -z $tail ]] && tail=capture.txt
  if [[ ! -f $tail ]]; then
    echo "the tail names no file to pick" >&2
    return 77
  fi
  local output="$PWD/.saved-output"
  printf '{"file": "%s", "output": "%s"}\n' \
    "$(printf '%s' "$PWD/$tail" | sed 's/[\\"]/\\&/g')" "$output" >&"$to_page"
  local answer
  read -r -t 300 answer <&"$from_page"
  if [[ $answer != done ]]; then
    echo "page: ${answer:-no answer}" >&2
    return 1
  fi
  cat "$output"
}
source "$here/../program_fixtures.sh"
