#!/usr/bin/env bash
# The Windows package: a .zip of one folder holding quorvel.exe, a Windows
# program, and README.txt, the README of the sources as a Windows text
# file: every line end CR LF.
#
# zip_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -u
source "$(dirname "$0")/script_helpers.sh"
cpack=$1
build=$(realpath "$2")
source_dir=$(realpath "$3")
version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_packages "$cpack" "$build" "$work/packages"
zips=("$work/packages/quorvel-$version-"*.zip)
check "one .zip is made, named for the version" test ${#zips[@]} == 1 -a -f "${zips[0]}" || exit 1
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "${zips[0]}")
top=$(basename "${zips[0]}" .zip)
(cd "$work/unpacked" && find . ! -type d | sort) > "$work/files"
printf '%s\n' "./$top/README.txt" "./$top/quorvel.exe" > "$work/expected"
check "the .zip's files" diff "$work/expected" "$work/files"
readme=$work/unpacked/$top/README.txt
check "README.txt: the README of the sources, with CR LF line ends" \
  cmp -s <(sed 's/$/\r/' "$source_dir/README.md") "$readme"
check "README.txt: no LF without its CR, no CR without its LF" test \
  "$(tr -cd '\r' < "$readme" | wc -c)" == "$(grep -c $'\r$' "$readme")" -a \
  "$(tr -cd '\n' < "$readme" | wc -c)" == "$(grep -c $'\r$' "$readme")"
check "quorvel.exe is a Windows program" test "$(head -c 2 "$work/unpacked/$top/quorvel.exe")" == MZ

finish
