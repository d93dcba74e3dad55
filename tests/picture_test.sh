#!/usr/bin/env bash
# The README's terminal picture against the program: the example's screen
# in an 80x25 terminal must be the text the picture is drawn from
# (docs/pictures/terminal.txt and terminal.cursor), and the picture must
# be the one drawn from that text. docs/pictures/draw.sh draws them again.
#
#   picture_test.sh PROGRAM SOURCE_DIR
set -u
source "$(dirname "$0")/script_helpers.sh"
require tmux tmux
program=$1
pictures=$2/docs/pictures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$pictures/screen.sh" "$program" "$2/examples/capture.txt" "$work/screen"
check "the example's screen is terminal.txt's" diff "$pictures/terminal.txt" "$work/screen.txt"
check "the cursor is where terminal.cursor has it" diff "$pictures/terminal.cursor" "$work/screen.cursor"
bash "$pictures/svg.sh" "$pictures/terminal.txt" "$pictures/terminal.cursor" > "$work/terminal.svg"
check "terminal.svg is drawn from terminal.txt" cmp "$pictures/terminal.svg" "$work/terminal.svg"
finish
