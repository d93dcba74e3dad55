#!/usr/bin/env bash
# The Windows package: a .zip of one folder holding quorvel.exe, a Windows
# program, and the README as it stands in the sources.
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
printf '%s\n' "./$top/README.md" "./$top/quorvel.exe" > "$work/expected"
check "the .zip's files" diff "$work/expected" "$work/files"
check "the README as in the sources" cmp -s "$source_dir/README.md" "$work/unpacked/$top/README.md"
check "quorvel.exe is a Windows program" test "$(head -c 2 "$work/unpacked/$top/quorvel.exe")" == MZ

finish
