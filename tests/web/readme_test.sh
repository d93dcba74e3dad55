#!/usr/bin/env bash
# The README's commands for the web page, as pasted (../readme_blocks.sh):
# the emscripten build in a fresh copy, and the page served by Python's
# file server.
#
#   readme_test.sh SOURCE_DIR
set -u
source "$(dirname "$0")/../script_helpers.sh"
require emcc emscripten
require python3 python3
exec bash "$(dirname "$0")/../readme_blocks.sh" web "$@"
