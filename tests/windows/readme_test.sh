#!/usr/bin/env bash
# The README's commands for Windows, as pasted (../readme_blocks.sh): the
# cross build in a fresh copy and the program under Wine.
#
#   readme_test.sh SOURCE_DIR
set -u
source "$(dirname "$0")/../script_helpers.sh"
require wine wine
exec bash "$(dirname "$0")/../readme_blocks.sh" windows "$@"
