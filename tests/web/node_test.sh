#!/usr/bin/env bash
# Runs one of the page's Node.js tests once its tools are there.
#
#   node_test.sh TEST.mjs SITE_DIR
set -u
source "$(dirname "$0")/page_tools.sh"
exec node "$@"
