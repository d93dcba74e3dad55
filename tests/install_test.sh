#!/usr/bin/env bash
# `cmake --install` puts a working program and its man page in place.
set -u
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
cmake --install "$build" --prefix "$prefix" > /dev/null || failures=$((failures + 1))
"$prefix/bin/quorvel" "$source_dir/examples/capture.txt" > "$prefix/out"
[[ $? == 0 ]] || failures=$((failures + 1))
grep -q 'Quorvel located in sector 0418' "$prefix/out" || failures=$((failures + 1))
[[ -s $prefix/share/man/man1/quorvel.1.gz ]] || failures=$((failures + 1))
echo "$((4 - failures)) passed, $failures failed"
[[ $failures == 0 ]]
