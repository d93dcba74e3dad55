#!/usr/bin/env bash
# A test whose tool is missing is skipped, naming the Debian package to
# install, and fails instead under QUORVEL_REQUIRE_TOOLS=1; it never
# passes. Each test script runs with a PATH on which the one tool of its
# case is not found and every other tool of the table is: where this
# machine lacks one, a stand-in that fails if run takes its place, so a
# case sees its own tool missing and no other, whatever is installed.
#
# missing_tool_test.sh SKIP_RETURN_CODE: the exit code the tests' ctest
# property names, which ctest takes for a skip.
set -u
skip_return_code=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/script_helpers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Found before PATH changes, as the cases take tools away.
bash=$BASH
timeout=$(command -v timeout)

# SCRIPT TOOL PACKAGE: every tool a script looks up on PATH (checked
# below), each with one script that needs it.
table=$(cat << 'EOF'
program_faults_test.sh mawk mawk
program_resources_test.sh valgrind valgrind
program_memory_test.sh prlimit util-linux
static_program_test.sh readelf binutils
terminal_screen_test.sh tmux tmux
terminal_history_test.sh tmux tmux
terminal_history_test.sh script bsdutils
program_signals_test.sh script bsdutils
program_signals_test.sh setsid util-linux
program_signals_test.sh setpriv util-linux
program_pieces_test.sh taskset util-linux
package_test.sh lintian lintian
package_test.sh dpkg-shlibdeps dpkg-dev
package_test.sh dpkg-parsechangelog dpkg-dev
package_test.sh man man-db
dos/program_output_test.sh dosbox dosbox
dos/program_edges_test.sh dosbox dosbox
dos/screen_test.sh dosbox dosbox
dos/memory_test.sh dosbox dosbox
dos/host_test.sh dosbox dosbox
dos/host_test.sh timeout coreutils
dos/speed_test.sh dosbox dosbox
dos/speed_test.sh mawk mawk
windows/program_faults_test.sh tmux tmux
windows/in_console.sh tmux tmux
windows/long_name_test.sh wine wine
windows/program_output_test.sh wine wine
web/node_test.sh node nodejs
web/program_output_test.sh node nodejs
readme_test.sh tmux tmux
picture_test.sh tmux tmux
windows/readme_test.sh wine wine
dos/readme_test.sh dosbox dosbox
web/readme_test.sh emcc emscripten
web/readme_test.sh python3 python3
EOF
)

# without TOOL: a PATH like this one on which TOOL is not found: each
# folder that holds TOOL is replaced by a folder of links to all else it
# holds.
without() {
  local tool=$1 dir shadow path= n=0
  IFS=: read -ra dirs <<< "$PATH"
  for dir in "${dirs[@]}"; do
    if [[ -e $dir/$tool ]]; then
      n=$((n + 1))
      shadow=$work/without-$tool-$n
      mkdir -p "$shadow"
      ln -sf "$dir"/* "$shadow"/
      rm "$shadow/$tool"
      dir=$shadow
    fi
    path+=${path:+:}$dir
  done
  echo "$path"
}

# stand_ins EXCEPT: a folder with a stand-in for each tool of the table
# but EXCEPT that this PATH lacks.
stand_ins() {
  local except=$1 folder=$work/stand-ins-for-$1 tool
  mkdir -p "$folder"
  for tool in $(awk '{ print $2 }' <<< "$table" | sort -u); do
    if [[ $tool != "$except" ]] && ! command -v "$tool" > /dev/null; then
      printf '#!/bin/sh\necho "a stand-in for %s was run" >&2\nexit 1\n' "$tool" > "$folder/$tool"
      chmod +x "$folder/$tool"
    fi
  done
  echo "$folder"
}

# says_missing KIND REMEDY: the output's line that starts with KIND says
# that the test needs a tool that is missing, and REMEDY.
says_missing() {
  grep "^$1: this test needs .*, which is missing: " "$work/out" | grep -qF "$2"
}

# ends_for_want NAME REMEDY ENV_ARGS...: the command that env(1) runs with
# ENV_ARGS is skipped and says REMEDY, and under QUORVEL_REQUIRE_TOOLS=1
# fails and says it. WINE is the Windows tests' own, which they find on
# PATH without it.
ends_for_want() {
  local name=$1 remedy=$2 rc
  shift 2
  env -u QUORVEL_REQUIRE_TOOLS -u WINE "$@" > "$work/out" 2>&1
  rc=$?
  { check "$name: skipped (exit code $skip_return_code)" test $rc == "$skip_return_code" &&
    check "$name: says $remedy" says_missing SKIP "$remedy"; } || sed 's/^/  /' "$work/out"
  env -u WINE QUORVEL_REQUIRE_TOOLS=1 "$@" > "$work/out" 2>&1
  rc=$?
  { check "$name, QUORVEL_REQUIRE_TOOLS=1: fails" test $rc == 1 &&
    check "$name, QUORVEL_REQUIRE_TOOLS=1: says $remedy" says_missing FAIL "$remedy"; } ||
    sed 's/^/  /' "$work/out"
}
installs() { echo "install the Debian package $1 (apt-get install $1)"; }

# Each script is given arguments that name nothing; one that does not stop
# at once for want of its tool is cut short.
while read -r script tool package; do
  ends_for_want "$script without $tool" "$(installs "$package")" \
    PATH="$(without "$tool"):$(stand_ins "$tool")" \
    "$timeout" 60 "$bash" "$here/$script" /nonexistent /nonexistent /nonexistent 1.0
done <<< "$table"

# The page's tests without Chromium (named by its path), and without
# puppeteer-core, which npm installs beside them: a copy of their scripts
# where it is not. A stand-in for Chromium where it is not here.
everything=$PATH:$(stand_ins "")
chromium=/usr/bin/chromium
if [[ ! -e $chromium ]]; then
  chromium=$work/chromium
  printf '#!/bin/sh\nexit 1\n' > "$chromium"
  chmod +x "$chromium"
fi
ends_for_want "web/node_test.sh without Chromium" "$(installs chromium)" \
  PATH="$everything" QUORVEL_CHROMIUM=/nonexistent/chromium \
  "$timeout" 60 "$bash" "$here/web/node_test.sh" /nonexistent /nonexistent
mkdir -p "$work/copy/tests/web"
cp "$here/script_helpers.sh" "$work/copy/tests/"
cp "$here/web/page_tools.sh" "$here/web/node_test.sh" "$work/copy/tests/web/"
ends_for_want "web/node_test.sh without puppeteer-core" "run npm ci --prefix tests/web" \
  PATH="$everything" QUORVEL_CHROMIUM="$chromium" \
  "$timeout" 60 "$bash" "$work/copy/tests/web/node_test.sh" /nonexistent /nonexistent

# A tool named by its path. (The calls here take their tools as arguments,
# so that configuring, which reads the scripts' require lines, does not
# take them for the tests' own.)
ends_for_want "a path that is missing" "$(installs time)" \
  "$bash" -c 'source "$1"; require "$2" time' - "$here/script_helpers.sh" /nonexistent/bin/time

# Tools that are there: the test goes on, silently, whatever the variable.
for required in "" 1; do
  QUORVEL_REQUIRE_TOOLS=$required "$bash" -c \
    'source "$1"; require "$2" bash; require "$3" dash; echo went on' - "$here/script_helpers.sh" bash /bin/sh \
    > "$work/present" 2>&1
  check "tools that are there, QUORVEL_REQUIRE_TOOLS=$required: the test goes on" \
    test "$(cat "$work/present")" == "went on"
done

# Every tool that a test script looks up on PATH, by its name or as the
# default of a variable, has its case in the table.
scripts=()
for script in "$here"/*.sh "$here"/*/*.sh; do
  [[ $script == */missing_tool_test.sh ]] || scripts+=("$script")
done
grep -ohE '(^|; )require ("\$\{[A-Z_]+:-[^}"]+\}"|[^ "$;]+) [a-z0-9.+-]+' "${scripts[@]}" |
  sed -E 's/^; //; s/^require //; s/^"\$\{[A-Z_]+:-([^}"]+)\}"/\1/' | grep -v '^/' | sort -u \
  > "$work/required"
awk '{ print $2, $3 }' <<< "$table" | sort -u > "$work/cases"
check "every tool looked up on PATH has a case" test -z "$(comm -23 "$work/required" "$work/cases")" ||
  comm -23 "$work/required" "$work/cases" | sed 's/^/  no case: /'

finish
