#!/usr/bin/env bash
# The Windows package: a .zip of one folder holding quorvel.exe, a Windows
# program, and README.txt and LICENSE.txt, the README and the licence of
# the sources as Windows text files: every line end CR LF.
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
printf '%s\n' "./$top/LICENSE.txt" "./$top/README.txt" "./$top/quorvel.exe" > "$work/expected"
check "the .zip's files" diff "$work/expected" "$work/files"
for text in README.md:README.txt LICENSE:LICENSE.txt; do
  source_file=$source_dir/${text%%:*} name=${text#*:}
  packed=$work/unpacked/$top/$name
  check "$name: ${source_file##*/} of the sources, with CR LF line ends" \
    cmp -s <(sed 's/$/\r/' "$source_file") "$packed"
  check "$name: no LF without its CR, no CR without its LF" test \
    "$(tr -cd '\r' < "$packed" | wc -c)" == "$(grep -c $'\r$' "$packed")" -a \
    "$(tr -cd '\n' < "$packed" | wc -c)" == "$(grep -c $'\r$' "$packed")"
done
check "quorvel.exe is a Windows program" test "$(head -c 2 "$work/unpacked/$top/quorvel.exe")" == MZ

finish
