#!/usr/bin/env bash
# A newcomer's machine: with GoogleTest and Google Benchmark hidden from
# CMake, the project still configures, builds and scans the example, the
# tests come from Debian's googletest sources where those are there, and
# what is left out is said in one line of the configure output, naming the
# packages that bring it. Each case is a fresh build folder.
#
# build_without_libraries_test.sh SOURCE_DIR GENERATOR CXX_COMPILER [WARNINGS_AS_ERRORS [TOOLCHAIN_FILE]]
set -u
source "$(dirname "$0")/script_helpers.sh"
require /usr/src/googletest/CMakeLists.txt googletest
source_dir=$(realpath "$1")
generator=$2
compiler=$3
warnings_as_errors=${4:-OFF}
toolchain=()
[[ -n ${5:-} ]] && toolchain=(--toolchain "$5")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
# A toolchain that cannot build the benchmarks gives its own reason.
benchmarks="the benchmarks (install libbenchmark-dev)"
reason=$([[ -n ${5:-} ]] && sed -n 's/^set(QUORVEL_BENCHMARKS_LEFT_OUT "\(.*\)")$/\1/p' "$5")
[[ -n $reason ]] && benchmarks="the benchmarks ($reason)"

# build NAME LEFT_OUT CMAKE_ARGS...: configures and builds everything in a
# fresh folder $work/NAME, checks the configure output's one line on what is
# left out, and scans the example with the program built.
build() {
  local name=$1 left_out=$2
  shift 2
  local dir=$work/$name
  if ! cmake -S "$source_dir" -B "$dir" -G "$generator" "${toolchain[@]}" -DCMAKE_CXX_COMPILER="$compiler" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" "$@" > "$dir.configure" 2>&1; then
    check "$name: configure" false
    cat "$dir.configure"
    return 1
  fi
  check "$name: one line on what is left out" \
    test "$(grep 'quorvel: left out' "$dir.configure")" == "-- quorvel: left out $left_out"
  if ! cmake --build "$dir" -j 4 > "$dir.build" 2>&1; then
    check "$name: build" false
    tail -n 30 "$dir.build"
    return 1
  fi
  (cd "$dir" && ./quorvel "$source_dir/examples/capture.txt" > "$dir.out" 2> "$dir.err")
  check "$name: exit code" test $? == 0
  check "$name: the example's exact bytes" cmp "$source_dir/examples/capture.expected" "$dir.out"
  check "$name: nothing on standard error" test ! -s "$dir.err"
}

build googletest-sources "$benchmarks" "${hidden[@]}"
# The unit tests built from Debian's sources run.
if [[ -x $work/googletest-sources/tests/quorvel_unit_tests ]]; then
  "$work/googletest-sources/tests/quorvel_unit_tests" --gtest_brief=1 > "$work/unit-tests.out" 2>&1
  check "googletest-sources: the unit tests pass" test $? == 0 || tail -n 30 "$work/unit-tests.out"
else
  check "googletest-sources: the unit tests are built" false
fi

build no-test-framework \
  "the tests (install libgtest-dev or googletest); $benchmarks" \
  "${hidden[@]}" -DQUORVEL_GOOGLETEST_SOURCES=/nonexistent
check "no-test-framework: no tests are built" test ! -e "$work/no-test-framework/tests"

finish
