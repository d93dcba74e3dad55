# Sourced by the test scripts.

# A test that cannot run for want of a tool ends with exit code 77, which
# its SKIP_RETURN_CODE names, so that ctest reports it as skipped, neither
# passed nor failed. With QUORVEL_REQUIRE_TOOLS=1 (as CI sets it) it fails
# instead, so that a run with a tool missing can never pass.
skip_code=77

# require TOOL PACKAGE: ends the test, naming the Debian package that
# brings TOOL, when TOOL is not there. TOOL is a command looked up on PATH,
# or an absolute path.
require() {
  local tool=$1 package=$2
  if [[ $tool == /* ]]; then
    [[ -e $tool ]] && return 0
  else
    command -v "$tool" > /dev/null && return 0
  fi
  missing "$tool" "install the Debian package $package (apt-get install $package)"
}

# missing WHAT REMEDY: ends the test for want of WHAT, saying what brings it:
# skipped, or failed under QUORVEL_REQUIRE_TOOLS=1.
missing() {
  if [[ ${QUORVEL_REQUIRE_TOOLS:-} == 1 ]]; then
    echo "FAIL: this test needs $1, which is missing: $2; QUORVEL_REQUIRE_TOOLS=1 makes that a failure"
    exit 1
  fi
  echo "SKIP: this test needs $1, which is missing: $2"
  exit $skip_code
}

# check NAME COMMAND...: counts a check, and a failure when COMMAND fails,
# and succeeds when COMMAND does. finish prints the counts and gives the
# test's exit code.
checks=0
failures=0
check() {
  local name=$1
  shift
  checks=$((checks + 1))
  "$@" && return 0
  echo "FAIL $name"
  failures=$((failures + 1))
  return 1
}
finish() {
  echo "$((checks - failures)) passed, $failures failed"
  [[ $failures == 0 ]]
}

# wait_for COMMAND...: succeeds once COMMAND does, checked every 20 ms;
# fails if COMMAND has not succeeded within $deadline seconds (default 60:
# the machine may be loaded, and a condition that holds comes much
# sooner). Tests wait for a condition with it, never for a fixed time.
wait_for() {
  local end=$((SECONDS + ${deadline:-60}))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.02
  done
}

# first_core: the first of the cores this shell may run on, for a run
# that `taskset -c "$(first_core)"` keeps to one core (taskset is
# util-linux's, like setpriv and prlimit).
first_core() {
  taskset -pc $$ | sed 's/.*: //; s/[-,].*//'
}

# cores N: the first N of the cores this shell may run on, as taskset -c
# takes them; fewer where it may use fewer.
cores() {
  local part first last list=() IFS=,
  for part in $(taskset -pc $$ | sed 's/.*: //'); do
    first=${part%-*} last=${part#*-}
    for ((c = first; c <= last && ${#list[@]} < $1; c++)); do list+=("$c"); done
  done
  echo "${list[*]}"
}

# make_packages CPACK BUILD_DIR INTO: CPack makes the build's packages in
# INTO; when it cannot, the test ends as a failure, with CPack's output.
make_packages() {
  local cpack=$1 build=$2 into=$3
  if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$into" > "$into.log" 2>&1; then
    cat "$into.log"
    echo "FAIL the packages could not be made"
    exit 1
  fi
}
