#!/usr/bin/env bash
# The DOS package: quorvel-<version>-dos.zip, whose files unpack where it
# is unpacked, with names DOS holds: QUORVEL.COM, the program as built;
# README.TXT, a DOS text file (CR LF line ends, lines that fit the screen)
# that gives the .COM's size and memory as built; and LICENSE.TXT, the
# licence of the sources with CR LF line ends.
#
# zip_package_test.sh CPACK BUILD_DIR VERSION QUORVEL_ELF NM SOURCE_DIR
set -u
source "$(dirname "$0")/../script_helpers.sh"
cpack=$1
build=$(realpath "$2")
version=$3
elf=$4
nm=$5
source_dir=$6
require "$nm" binutils
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_packages "$cpack" "$build" "$work/packages"
zip=$work/packages/quorvel-$version-dos.zip
check "the .zip is named for the version and DOS" test -f "$zip" || exit 1
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
(cd "$work/unpacked" && find . ! -type d | sort) > "$work/files"
printf '%s\n' ./LICENSE.TXT ./QUORVEL.COM ./README.TXT > "$work/expected"
check "the .zip's files" diff "$work/expected" "$work/files"
check "QUORVEL.COM as built" cmp -s "$build/QUORVEL.COM" "$work/unpacked/QUORVEL.COM"
check "LICENSE.TXT: LICENSE of the sources, with CR LF line ends" \
  cmp -s <(sed 's/$/\r/' "$source_dir/LICENSE") "$work/unpacked/LICENSE.TXT"

readme=$work/unpacked/README.TXT
check "README.TXT: every line ends in CR LF" test "$(tr -cd '\n' < "$readme" | wc -c)" == \
  "$(grep -c $'\r$' "$readme")"
check "README.TXT: no LF without its CR, no CR without its LF" test \
  "$(tr -cd '\r' < "$readme" | wc -c)" == "$(tr -cd '\n' < "$readme" | wc -c)"
check "README.TXT: lines of at most 79 characters" test \
  "$(tr -d '\r' < "$readme" | awk 'length > 79' | wc -l)" == 0
check "README.TXT: how to run it" grep -q 'QUORVEL CAPTURE.TXT' "$readme"
check "README.TXT: the licence" grep -q 'MIT licence, in LICENSE.TXT' "$readme"
check "README.TXT: the .COM's size" grep -q "QUORVEL.COM is $(wc -c < "$build/QUORVEL.COM") bytes" "$readme"
paragraphs=$((16#$("$nm" "$elf" | awk '$3 == "program_paragraphs" { print $1 }')))
check "README.TXT: the memory it keeps" grep -q "$((paragraphs * 16)) bytes of free memory" "$readme"

finish
