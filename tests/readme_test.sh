#!/usr/bin/env bash
# The README's commands of the Linux build, as pasted (readme_blocks.sh):
# the quick start's screen in a terminal, the tests, the install and the
# recipes on the installed program, the packages.
#
#   readme_test.sh SOURCE_DIR
set -u
source "$(dirname "$0")/script_helpers.sh"
require tmux tmux
exec bash "$(dirname "$0")/readme_blocks.sh" linux "$@"
