#!/usr/bin/env bash
# Draws the README's pictures from real runs: the example's screen in an
# 80x25 terminal (its text in terminal.txt and terminal.cursor, the picture
# terminal.svg drawn from them), and the web page at a phone's width after
# "Try the example" (page.png, a headless Chromium screenshot; needs npm ci
# --prefix tests/web). tests/picture_test.sh fails when the program's
# screen no longer matches the text.
#
#   docs/pictures/draw.sh BUILD_DIR WEB_SITE_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
site=$(realpath "$2")
bash "$here/screen.sh" "$build/quorvel" "$here/../../examples/capture.txt" "$here/terminal"
bash "$here/svg.sh" "$here/terminal.txt" "$here/terminal.cursor" > "$here/terminal.svg"
node "$here/page_shot.mjs" "$site" "$here/page.png"
ls -l "$here"
