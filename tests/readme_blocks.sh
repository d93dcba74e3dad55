#!/usr/bin/env bash
# The README's shell commands as a newcomer pastes them: every ```sh block
# of README.md of one stage, in order, in a fresh copy of the tree (the
# files git would clone, with this tree's edits), with a fresh home folder,
# each line's exit code checked, and the outputs the README shows compared.
# A stage is the CI step whose tools it needs: linux (the default), or the
# windows, dos or web build's; each stage's blocks start from a fresh copy,
# so a block may use what a block before it of its stage made and nothing
# else. Every block belongs to a stage, and every fenced block of the README
# is either ```sh (run) or ```text (shown).
#
# An HTML comment on the line before a fence tells the test about it:
#   <!-- test: stage=NAME needs=TOOL:PACKAGE,... serves=URL -->  before ```sh
#     (serves: the block runs in the background until URL gives the page,
#     and is then stopped);
#   <!-- test: output -->  before ```text: what the block before it writes
#     on standard output, exactly;
#   <!-- test: screen -->  before ```text: the screen that the last line
#     of the block before it leaves in an 80x25 terminal (tmux), with its
#     blank rows at the bottom left off;
#   <!-- test: quiet -->  before ```sh: the block writes nothing on
#     standard error.
#
#   readme_blocks.sh STAGE SOURCE_DIR  (sourced tools: the stage's script
#   requires them first)
set -u
stage=$1
source_dir=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/script_helpers.sh"

# The README's own test command runs every test, this one too.
if [[ -n ${QUORVEL_README_TEST_RUNNING:-} ]]; then
  echo "SKIP: this run is the README's test command inside the README test"
  exit $skip_code
fi
export QUORVEL_README_TEST_RUNNING=1

work=$(mktemp -d)
socket=
server=
trap '[[ -n $server ]] && kill -- -"$server" 2> /dev/null
      [[ -n $socket ]] && tmux -S "$socket" kill-server 2> /dev/null
      rm -rf "$work"' EXIT

# The blocks: for each, a line "N KIND ATTRIBUTES" in $work/blocks/list and
# its lines in $work/blocks/N.
mkdir -p "$work/blocks" "$work/run" "$work/home"
# A fence may be indented, as in a list item; its lines lose that indent.
awk -v into="$work/blocks" '
  function attributes(line) {
    if (line ~ /^ *<!-- test: .* -->$/) {
      sub(/^ *<!-- test: /, "", line)
      sub(/ -->$/, "", line)
      return line
    }
    return ""
  }
  inside {
    if ($0 ~ /^ *```$/) { inside = 0; close(file); next }
    line = $0
    if (substr(line, 1, indent) ~ /^ *$/) line = substr(line, indent + 1)
    print line > file
    next
  }
  /^ *```/ {
    n += 1
    match($0, /^ */)
    indent = RLENGTH
    kind = substr($0, indent + 4)
    file = into "/" n
    printf "" > file
    print n, (kind == "" ? "none" : kind), before > (into "/list")
    inside = 1
    before = ""
    next
  }
  /^[ \t]*$/ { next }
  { before = attributes($0) }
' "$source_dir/README.md"

# attribute NAME ATTRIBUTES: the value of NAME=VALUE, or "set" for a bare
# NAME, or nothing.
attribute() {
  local word
  for word in $2; do
    [[ $word == "$1" ]] && { echo set; return; }
    [[ $word == "$1="* ]] && { echo "${word#*=}"; return; }
  done
}

# Every block is run or shown, and every block run is some CI step's.
while read -r n kind attributes; do
  case $kind in
    sh)
      block_stage=$(attribute stage "$attributes")
      check "block $n: a stage CI runs" grep -qx "${block_stage:-linux}" <<< $'linux\nwindows\ndos\nweb'
      ;;
    text) ;;
    *) check "block $n is \`\`\`sh or \`\`\`text, not $kind" false ;;
  esac
done < "$work/blocks/list"

# The fresh copy: what git would clone, with this tree's edits; where the
# tree is no git work tree, all of it but build folders.
tree=$work/tree
mkdir -p "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    tar -C "$source_dir" --null -T - --ignore-failed-read -cf - 2> /dev/null | tar -C "$tree" -xf -
else
  tar -C "$source_dir" --exclude='./build*' --exclude=node_modules -cf - . | tar -C "$tree" -xf -
fi
check "the fresh copy holds the README" test -f "$tree/README.md" || { finish; exit; }

# The environment each block starts in: the one the block before left.
: > "$work/env"
# script N LINES_FILE: the script that runs LINES_FILE's commands for block
# N, stopping at the first that fails, and keeps the environment.
script() {
  local n=$1 lines=$2 k=0 line joined=
  {
    echo 'set -o pipefail'
    echo "source '$work/env'"
    echo "cd '$tree' || exit 1"
    while IFS= read -r line || [[ -n $line ]]; do
      k=$((k + 1))
      # A line ending in a backslash goes on on the next.
      if [[ $line == *\\ ]]; then
        joined+=${line%\\}
        continue
      fi
      line=$joined$line
      joined=
      [[ -z ${line// /} ]] && continue
      printf '%s\n' "$line"
      printf 'rc=$?; if ((rc != 0)); then echo "block %s, line %s failed (exit code $rc): %q" >> %q; exit 1; fi\n' \
        "$n" "$k" "$line" "$work/failed"
    done < "$lines"
    echo "export -p > '$work/env'"
  } > "$work/run/$n.sh"
}

# trimmed FILE: FILE without the blank lines at its end, and with a line
# end after its last line, whether it had one or not.
trimmed() {
  local text
  text=$(sed -e :a -e '/^[[:space:]]*$/{$d;N;ba' -e '}' "$1")
  printf '%s\n' "$text"
}

# page_at URL FILE: URL answers with FILE's bytes (the tree's own, not
# another server's that has the port).
page_at() {
  python3 -c 'import sys, urllib.request
sys.exit(urllib.request.urlopen(sys.argv[1], timeout=5).read() != open(sys.argv[2], "rb").read())' \
    "$1" "$2" 2> /dev/null
}

# screen_of N: runs block N's last line in an 80x25 tmux pane and leaves
# the pane's rows in $work/run/N.screen.
screen_of() {
  local n=$1
  {
    echo "source '$work/env'"
    echo "cd '$tree' || exit 1"
    grep -v '^[[:space:]]*$' "$work/blocks/$n" | tail -n 1
  } > "$work/run/$n-screen.sh"
  socket=$work/tmux-$n.sock
  rm -f "$work/run/$n.rc"
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "HOME='$work/home' bash '$work/run/$n-screen.sh'; echo \$? > '$work/run/$n.rc'; sleep 60"
  wait_for test -s "$work/run/$n.rc"
  tmux -S "$socket" capture-pane -p -t 0 > "$work/run/$n.screen"
  tmux -S "$socket" kill-server 2> /dev/null
  socket=
}

ran=0
last_run=
while read -r n kind attributes; do
  if [[ $kind == text ]]; then
    [[ -n $last_run ]] || continue
    if [[ $(attribute output "$attributes") == set ]]; then
      check "block $n: the output of block $last_run" \
        diff <(trimmed "$work/blocks/$n") <(trimmed "$work/run/$last_run.out") ||
        diff <(trimmed "$work/blocks/$n") <(trimmed "$work/run/$last_run.out") | sed 's/^/  /'
    elif [[ $(attribute screen "$attributes") == set ]]; then
      # tmux: the stage's script requires it.
      screen_of "$last_run"
      check "block $n: the screen of block $last_run's last line" \
        diff <(trimmed "$work/blocks/$n") <(trimmed "$work/run/$last_run.screen") ||
        diff <(trimmed "$work/blocks/$n") <(trimmed "$work/run/$last_run.screen") | sed 's/^/  /'
    fi
    continue
  fi
  last_run=
  block_stage=$(attribute stage "$attributes")
  [[ $kind == sh && ${block_stage:-linux} == "$stage" ]] || continue
  needs=$(attribute needs "$attributes")
  for need in ${needs//,/ }; do require "${need%%:*}" "${need#*:}"; done
  script "$n" "$work/blocks/$n"
  ran=$((ran + 1))
  last_run=$n
  url=$(attribute serves "$attributes")
  echo "== block $n: $(head -n 1 "$work/blocks/$n")"
  if [[ -n $url ]]; then
    HOME=$work/home setsid bash "$work/run/$n.sh" < /dev/null > "$work/run/$n.out" 2> "$work/run/$n.err" &
    server=$!
    page=$tree/$(attribute page "$attributes")
    deadline=120 wait_for page_at "$url" "$page"
    check "block $n serves $page at $url" page_at "$url" "$page" || cat "$work/run/$n.err"
    kill -- -"$server" 2> /dev/null
    wait "$server" 2> /dev/null
    server=
    continue
  fi
  HOME=$work/home bash "$work/run/$n.sh" < /dev/null > "$work/run/$n.out" 2> "$work/run/$n.err"
  if ! check "block $n runs" test ! -s "$work/failed"; then
    cat "$work/failed"
    tail -n 30 "$work/run/$n.out" "$work/run/$n.err"
    break
  fi
  if [[ $(attribute quiet "$attributes") == set ]]; then
    check "block $n writes nothing on standard error" test ! -s "$work/run/$n.err" ||
      head -c 2000 "$work/run/$n.err"
  fi
done < "$work/blocks/list"
check "the README has blocks of the $stage stage" test $ran -gt 0
echo "$ran blocks of the $stage stage run"
finish
