#!/usr/bin/env bash
# The packages the `package` target makes, built from a fresh build folder:
# the Debian package's control fields, files and lintian's verdict (no
# errors; its other tags are listed), the program and the man page as the
# package unpacks them, and a .tar.gz of the same files, but with the static
# program, and with the README and the licence.
#
# package_test.sh SOURCE_DIR GENERATOR CXX_COMPILER VERSION [WARNINGS_AS_ERRORS [TOOLCHAIN_FILE]]
set -u
source "$(dirname "$0")/script_helpers.sh"
require lintian lintian
require dpkg-shlibdeps dpkg-dev
require dpkg-parsechangelog dpkg-dev
require man man-db
require readelf binutils
source_dir=$(realpath "$1")
generator=$2
compiler=$3
version=$4
warnings_as_errors=${5:-OFF}
toolchain=()
[[ -n ${6:-} ]] && toolchain=(--toolchain "$6")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build

if ! { cmake -S "$source_dir" -B "$build" -G "$generator" "${toolchain[@]}" -DCMAKE_CXX_COMPILER="$compiler" \
         -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" \
         -DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=OFF &&
       cmake --build "$build" -j 4 --target package; } > "$work/build.log" 2>&1; then
  tail -n 30 "$work/build.log"
  echo "FAIL the packages could not be made"
  exit 1
fi
debs=("$build"/quorvel_"$version"_*.deb)
deb=${debs[0]}
tgz=$build/quorvel-$version-Linux.tar.gz
check "one Debian package is made, as quorvel_${version}_ARCHITECTURE.deb" \
  test ${#debs[@]} == 1 -a -f "$deb" || { ls "$build"; exit 1; }
check "the .tar.gz is made as $(basename "$tgz")" test -f "$tgz"

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
check "Package" test "$(field Package)" == quorvel
check "Version" test "$(field Version)" == "$version"
check "Section" test "$(field Section)" == utils
check "Priority" test "$(field Priority)" == optional
check "the file name's architecture is the package's" \
  test "$(basename "$deb")" == "quorvel_${version}_$(field Architecture).deb"
check "Maintainer is a name and an address" grep -Eqx '[^<>]+ <[^<>@ ]+@[^<>@ ]+>' <<< "$(field Maintainer)"
check "Depends comes from the binary's libraries" grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' <<< "$(field Depends)"
check "Description has a synopsis and a long description" \
  test "$(field Description | wc -l)" -ge 3
check "the synopsis is short" test "$(field Description | head -n 1 | wc -c)" -le 81

# The files, and where they go.
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '/$' | sort > "$work/deb.files"
printf '%s\n' ./usr/bin/quorvel ./usr/share/doc/quorvel/changelog.gz \
  ./usr/share/doc/quorvel/copyright ./usr/share/man/man1/quorvel.1.gz > "$work/expected.files"
check "the Debian package's files" diff "$work/expected.files" "$work/deb.files"

# lintian: no errors; warnings and the rest are shown here.
lintian --tag-display-limit 0 --display-info --pedantic "$deb" > "$work/lintian.out" 2> "$work/lintian.err"
lintian_rc=$?
echo "lintian (exit code $lintian_rc):"
sed 's/^/  /' "$work/lintian.out"
check "lintian runs" test $lintian_rc == 0
check "lintian reports no errors" test "$(grep -c '^E:' "$work/lintian.out")" == 0
check "lintian finds the hardening of a Debian package" test "$(grep -c hardening "$work/lintian.out")" == 0
# Nothing at all at its pedantic level, its informational tags aside
# (its standard error may only say that it runs as root).
lintian --info --pedantic "$deb" > "$work/lintian-pedantic.out" 2> /dev/null
check "lintian --info --pedantic prints nothing" test ! -s "$work/lintian-pedantic.out" ||
  sed 's/^/  /' "$work/lintian-pedantic.out"

# Unpacked: the program scans the example, its man page reads, and the
# changelog's latest entry is this version.
root=$work/root
dpkg-deb --extract "$deb" "$root"
# The ELF machine of the program: what the toolchain built, 32-bit x86 for
# the 32-bit build.
machine=$(od -An -tx2 -j18 -N2 "$root/usr/bin/quorvel" | tr -d ' ')
declare -A architecture_of=([0003]=i386 [003e]=amd64 [00b7]=arm64)
check "the package's architecture is its program's" \
  test "$(field Architecture)" == "${architecture_of[$machine]:-machine $machine}"
(cd "$work" && "$root/usr/bin/quorvel" "$source_dir/examples/capture.txt" > "$work/example.out")
check "the unpacked program: exit code" test $? == 0
check "the unpacked program: the example's exact bytes" \
  cmp "$source_dir/examples/capture.expected" "$work/example.out"
LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$root/usr/share/man/man1/quorvel.1.gz" \
  > "$work/man.out" 2> "$work/man.err"
check "man -l: exit code" test $? == 0
check "man -l: no warnings" test ! -s "$work/man.err" || cat "$work/man.err"
check "man -l: the page's name line" grep -q '^ *quorvel - ' "$work/man.out"
zcat "$root/usr/share/doc/quorvel/changelog.gz" > "$work/changelog"
check "the changelog's latest entry is $version" \
  test "$(dpkg-parsechangelog --file "$work/changelog" --show-field Version)" == "$version"

# The .tar.gz holds the same files below one folder, with the same bytes
# but for the program, which is the static one (no loader, no library), and
# the README and the licence at that folder's top, as listed by tar.
top_name=quorvel-$version-Linux
tar -tzf "$tgz" > "$work/tgz.list"
for document in README.md LICENSE; do
  check "tar -tzf lists $top_name/$document" grep -qx "$top_name/$document" "$work/tgz.list"
done
mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
top=$work/tgz/$top_name
for document in README.md LICENSE; do
  check "the .tar.gz's $document is the source's" cmp -s "$source_dir/$document" "$top/$document"
done
(cd "$top" 2> /dev/null && find . ! -type d ! -path ./README.md ! -path ./LICENSE |
  sed 's#^\./#./usr/#' | sort) > "$work/tgz.files"
check "the .tar.gz's files" diff "$work/deb.files" "$work/tgz.files"
while read -r file; do
  [[ $file == ./usr/bin/quorvel ]] && continue
  check "the .tar.gz's ${file#./usr/}" cmp -s "$root/${file#./}" "$top/${file#./usr/}"
done < "$work/deb.files"
check "the .tar.gz's program is linked statically" \
  test "$(od -An -c -j1 -N3 "$top/bin/quorvel" | tr -d ' ')$(readelf -lW "$top/bin/quorvel" | grep -c INTERP)" == ELF0
(cd "$work" && "$top/bin/quorvel" "$source_dir/examples/capture.txt" > "$work/tgz-example.out")
check "the .tar.gz's program: exit code" test $? == 0
check "the .tar.gz's program: the example's exact bytes" \
  cmp "$source_dir/examples/capture.expected" "$work/tgz-example.out"

finish
