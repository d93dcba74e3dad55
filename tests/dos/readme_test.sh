#!/usr/bin/env bash
# The README's commands for MS-DOS, as pasted (../readme_blocks.sh): the
# cross build in a fresh copy and the program under DOSBox, with no display.
#
#   readme_test.sh SOURCE_DIR
set -u
source "$(dirname "$0")/../script_helpers.sh"
require dosbox dosbox
exec bash "$(dirname "$0")/../readme_blocks.sh" dos "$@"
