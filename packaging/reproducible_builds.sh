#!/usr/bin/env bash
# Builds every artefact twice from this tree, in two folders of different
# paths, at two times a day apart (the second under faketime; one after the
# other where faketime is missing), with the same SOURCE_DATE_EPOCH, and
# fails on any byte that differs: the Debian package both ways (CPack's and
# dpkg-buildpackage's, with its debug symbols), the Linux .tar.gz, the
# Windows .zip and quorvel.exe, the DOS .zip and QUORVEL.COM, and the web
# page's files. Where diffoscope is there, it tells what differs.
#
#   packaging/reproducible_builds.sh [WORK_DIR]
#
# JOBS (default 2) is each build's parallelism; the ten builds run at once.
# It needs what those builds need: the MinGW-w64 and multilib compilers,
# emscripten and debhelper (.ci/run installs them all).
# The tree is taken as it is, changes not committed included.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=${JOBS:-2}
# The time of the last commit, or else the changelog's.
if epoch=$(git -C "$source_dir" log -1 --format=%ct 2> /dev/null) && [[ -n $epoch ]]; then
  :
else
  epoch=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -STimestamp)
fi
export SOURCE_DATE_EPOCH=$epoch
echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH; builds in $work"

# copy_tree INTO: the tree's files, tracked or not, without what git ignores.
copy_tree() {
  mkdir -p "$1"
  (cd "$source_dir" && git ls-files -z -co --exclude-standard | xargs -0 cp -P --parents -t "$1")
}

# build RUN SOURCE: every artefact, built afresh from the copy SOURCE, into
# $work/RUN/out; each build's log in $work/RUN/NAME.log.
build() {
  local run=$work/$1 src=$2 pids=() names=() failed=0 i
  local out=$run/out
  mkdir -p "$out/linux" "$out/debian" "$out/windows" "$out/dos" "$out/web"
  local off=(-DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=OFF)
  (cmake -S "$src" -B "$run/build" "${off[@]}" &&
     cmake --build "$run/build" -j "$jobs" --target package &&
     cp "$run"/build/quorvel_*.deb "$run"/build/quorvel-*-Linux.tar.gz "$out/linux/") \
    > "$run/linux.log" 2>&1 &
  pids+=($!) names+=(linux)
  (cmake -S "$src" -B "$run/build-windows" --toolchain cmake/mingw-w64-x86_64.cmake "${off[@]}" &&
     cmake --build "$run/build-windows" -j "$jobs" --target package &&
     cp "$run"/build-windows/quorvel.exe "$run"/build-windows/quorvel-*-win64.zip "$out/windows/") \
    > "$run/windows.log" 2>&1 &
  pids+=($!) names+=(windows)
  (cmake -S "$src" -B "$run/build-dos" --toolchain cmake/dos-real-mode.cmake &&
     cmake --build "$run/build-dos" -j "$jobs" --target package &&
     cp "$run"/build-dos/QUORVEL.COM "$run"/build-dos/quorvel-*-dos.zip "$out/dos/") \
    > "$run/dos.log" 2>&1 &
  pids+=($!) names+=(dos)
  (emcmake cmake -S "$src" -B "$run/build-web" "${off[@]}" &&
     cmake --build "$run/build-web" -j "$jobs" &&
     cp -r "$run"/build-web/web/. "$out/web/") \
    > "$run/web.log" 2>&1 &
  pids+=($!) names+=(web)
  # dpkg-buildpackage writes beside the tree it builds: a copy of its own.
  (copy_tree "$run/debian-build/quorvel" && cd "$run/debian-build/quorvel" &&
     DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc -b &&
     cp ../*.deb "$out/debian/") \
    > "$run/debian.log" 2>&1 &
  pids+=($!) names+=(debian)
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "FAIL the ${names[$i]} build of $1:"
      tail -n 20 "$run/${names[$i]}.log"
      failed=1
    fi
  done
  return $failed
}

# Two copies of the tree, at paths of different lengths; the builds take
# the sources from there (the CMake configures name the toolchain files
# relative to them).
copy_tree "$work/first/quorvel"
copy_tree "$work/second/at/another/path/quorvel"
start=$SECONDS
if command -v faketime > /dev/null; then
  (cd "$work/first/quorvel" && build first "$work/first/quorvel") &
  first=$!
  (cd "$work/second/at/another/path/quorvel" &&
     export -f build copy_tree && export work jobs source_dir &&
     faketime -f +1d bash -c 'build second "$work/second/at/another/path/quorvel"') &
  second=$!
  status=0
  wait $first || status=1
  wait $second || status=1
  ((status == 0)) || exit 1
else
  echo "faketime is missing (apt-get install faketime): the second build runs after the first"
  (cd "$work/first/quorvel" && build first "$work/first/quorvel")
  (cd "$work/second/at/another/path/quorvel" && build second "$work/second/at/another/path/quorvel")
fi
echo "built twice in $((SECONDS - start)) s"

# Every artefact of the first build, with its twin of the second.
differ=0
compared=0
while IFS= read -r -d '' file; do
  name=${file#"$work/first/out/"}
  twin=$work/second/out/$name
  compared=$((compared + 1))
  if [[ ! -f $twin ]]; then
    echo "FAIL $name: made by the first build only"
    differ=1
  elif ! cmp -s "$file" "$twin"; then
    echo "FAIL $name differs between the two builds"
    differ=1
    if command -v diffoscope > /dev/null; then
      diffoscope --no-progress --max-report-size 200000 --max-page-size 200000 "$file" "$twin" || true
    else
      cmp "$file" "$twin" || true
      echo "(apt-get install diffoscope for an account of the difference)"
    fi
  fi
done < <(find "$work/first/out" -type f -print0 | sort -z)
while IFS= read -r -d '' file; do
  name=${file#"$work/second/out/"}
  [[ -f $work/first/out/$name ]] || { echo "FAIL $name: made by the second build only"; differ=1; }
done < <(find "$work/second/out" -type f -print0)
(cd "$work/first/out" && find . -type f | sort | sed 's|^\./|  |')
if ((differ)); then
  echo "FAIL the two builds differ"
  exit 1
fi
echo "the two builds are the same, byte for byte: $compared files"
