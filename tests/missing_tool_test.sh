#!/usr/bin/env bash
# A test whose tool is missing fails and names the Debian package to
# install, rather than passing or being skipped in silence: each test
# script runs with a PATH that has every command but the one it needs.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/script_helpers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# without TOOL: a PATH like this one on which TOOL is not found: each
# folder that holds TOOL is replaced by a folder of links to all else it holds.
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

# fails_naming NAME PACKAGE COMMAND...: COMMAND fails, and its output names
# PACKAGE as the one to install.
fails_naming() {
  local name=$1 package=$2
  shift 2
  "$@" > "$work/out" 2>&1
  local rc=$?
  check "$name: fails" test $rc != 0
  check "$name: names the package $package" \
    grep -q "install the Debian package $package" "$work/out" || sed 's/^/  /' "$work/out"
}

# SCRIPT TOOL PACKAGE; a script that does not stop at once for want of its
# tool is cut short.
while read -r script tool package; do
  fails_naming "$script without $tool" "$package" \
    timeout 60 env PATH="$(without "$tool")" bash "$here/$script" /nonexistent /nonexistent /nonexistent 1.0
done << 'EOF'
program_faults_test.sh mawk mawk
program_resources_test.sh valgrind valgrind
program_memory_test.sh prlimit util-linux
terminal_screen_test.sh tmux tmux
package_test.sh lintian lintian
package_test.sh dpkg-shlibdeps dpkg-dev
package_test.sh man man-db
dos/program_output_test.sh dosbox dosbox
dos/program_edges_test.sh dosbox dosbox
dos/screen_test.sh dosbox dosbox
dos/memory_test.sh dosbox dosbox
dos/host_test.sh dosbox dosbox
dos/speed_test.sh dosbox dosbox
dos/speed_test.sh mawk mawk
EOF

# Tools named by their path, and tools that are there.
fails_naming "a path that is missing" time \
  bash -c "source '$here/script_helpers.sh'; require /nonexistent/bin/time time"
bash -c "source '$here/script_helpers.sh'; require bash bash; require /bin/sh dash; echo went on" \
  > "$work/present" 2>&1
check "tools that are there: the test goes on, silently" test "$(cat "$work/present")" == "went on"

finish
