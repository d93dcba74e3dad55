#!/usr/bin/env bash
# The built program ended by SIGINT, SIGTERM or SIGHUP, and by its reader's
# going, in every state its standard output can be in. In each state every
# one of the three signals ends it within the deadline with that signal's
# status, what reached the reader is the start of the full output (no byte
# twice), and a signal ignored at start stays ignored: the scan goes on to
# its end once the output moves again.
set -u
source "$(dirname "$0")/script_helpers.sh"
require mawk mawk
require tmux tmux
require script bsdutils
require setsid util-linux
require setpriv util-linux
program=$(realpath "$1")
make_capture=$(realpath "$2")
tcp_reader=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# Readable by the other user the program runs as in one state.
chmod 755 "$work"
socket=
trap '[[ -n $socket ]] && tmux -S "$socket" kill-server 2>/dev/null; kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
# Job control, so that background jobs do not start with SIGINT ignored.
set -m

# How long wait_for lets a condition take on a loaded machine; the program
# itself waits for nothing once a signal has come.
deadline=${QUORVEL_TEST_DEADLINE:-20}

"$make_capture" 300000 13 50 > big.txt
LC_ALL=C mawk -f "$here/../bench/quorvel.awk" big.txt > big.expected
banner=$'\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n'
chmod 644 big.txt

# launch DIR COMMAND...: runs COMMAND with its process id in DIR/pid and,
# once it has ended, its status in DIR/rc. With IGNORED set, the command
# starts with that signal ignored.
cat > launch <<'EOF'
#!/bin/sh
# The test's own descriptors 3 to 5 are neither the command's nor this
# script's.
exec 3>&- 4>&- 5>&-
dir=$1
shift
sh -c 'echo $$ > "$0/pid"; s=$IGNORED; unset IGNORED; [ -z "$s" ] || trap "" "$s"; exec "$@"' "$dir" "$@"
echo $? > "$dir/rc"
EOF
chmod 755 launch

runs=0
# new_run: a fresh folder for one run, in $dir.
new_run() {
  runs=$((runs + 1))
  dir=$work/run-$runs
  mkdir -p "$dir"
  chmod 777 "$dir"
}
started() { [[ -s $dir/pid && $(readlink "/proc/$(cat "$dir/pid")/exe") == "$program" ]]; }
ended() { [[ -s $dir/rc ]]; }
# The program has ended, even if the launcher has not said how yet (on a
# stopped terminal the shell waits to report the signal).
gone() {
  local pid
  pid=$(cat "$dir/pid")
  ended || [[ ! -e /proc/$pid || $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) == Z ]]
}
# The program sleeps, and has written nothing since the last look: it
# waits for its output to move (or, on a waiting input, for the input).
stalled() {
  local pid look
  pid=$(cat "$dir/pid")
  look="$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) $(grep '^wchar' "/proc/$pid/io" 2>/dev/null)"
  [[ $look == S* && $look == "${last_look:-}" ]] && return 0
  last_look=$look
  return 1
}
# Under way: the program has read a good part of its capture.
reading() {
  local pid
  pid=$(cat "$dir/pid")
  (($(grep '^rchar' "/proc/$pid/io" 2>/dev/null | cut -d' ' -f2) > 1000000))
}
is_prefix() {  # is_prefix GOT EXPECTED
  cmp -s "$1" <(head -c "$(stat -c %s "$1")" "$2")
}

# The states. start_STATE starts the program in it, through launch, on a
# capture of its choice; release_STATE lets the output move again (the
# program may still be running) and leaves what reached the reader in
# $dir/got (no file where the reader cannot be read back); expected_STATE
# is the full output.

# A FIFO whose reader holds it open and never reads.
start_fifo() {
  mkfifo "$dir/f"
  exec 3<> "$dir/f"
  "$work/launch" "$dir" "$program" big.txt > "$dir/f" &
}
drain_fifo() {  # reads what the FIFO holds and all that comes until the program ends
  exec 4< "$dir/f"
  exec 3<&-
  cat <&4 > "$dir/got"
  exec 4<&-
}
release_fifo() { drain_fifo; }
expected_fifo=big.expected

# Standard input closed at start, and then standard error; the output is
# such a FIFO.
start_no_input() {
  mkfifo "$dir/f"
  exec 3<> "$dir/f"
  "$work/launch" "$dir" "$program" big.txt > "$dir/f" 0<&- &
}
release_no_input() { drain_fifo; }
expected_no_input=big.expected
start_no_error() {
  mkfifo "$dir/f"
  exec 3<> "$dir/f"
  "$work/launch" "$dir" "$program" big.txt > "$dir/f" 2>&- &
}
release_no_error() { drain_fifo; }
expected_no_error=big.expected

# Such a FIFO shared with another writer, which takes the room first, and
# the program running as another user, who may not open it again.
start_shared() {
  mkfifo "$dir/f"
  exec 3<> "$dir/f"
  tr '\0' '\001' < /dev/zero > "$dir/f" &
  writer=$!
  # The program's opening, made before the FIFO may be written no more.
  exec 6> "$dir/f"
  local as_other=()
  if [[ $(id -u) == 0 ]]; then
    as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    chmod a-w "$dir/f"
  fi
  "$work/launch" "$dir" "${as_other[@]}" "$program" big.txt >&6 6>&- &
  exec 6>&-
}
release_shared() {
  kill $writer
  wait $writer 2>/dev/null
  drain_fifo
  tr -d '\001' < "$dir/got" > "$dir/got.own"
  mv "$dir/got.own" "$dir/got"
}
expected_shared=big.expected

# The master side of a pseudo-terminal that nobody reads.
start_pty_master() { "$work/launch" "$dir" "$program" big.txt > /dev/ptmx & }
release_pty_master() { :; }

# A TCP connection whose reader stops reading.
start_socket() { "$tcp_reader" stall "$dir/got" "$work/launch" "$dir" "$program" big.txt & }
release_socket() {
  touch "$dir/got.release"
  wait_for ended
  wait
}
expected_socket=big.expected

# A pipe whose reader holds it and never reads, while the program has
# gathered the banner and finds nothing more to write: a capture of 1 TiB
# of zeros, with no line end (a sparse file, so it costs no disk).
truncate -s 1T zeros.txt
chmod 644 zeros.txt
printf '%s    ' "$banner" > zeros.expected
start_quiet() {
  mkfifo "$dir/f"
  exec 3<> "$dir/f"
  "$work/launch" "$dir" "$program" zeros.txt > "$dir/f" &
}
release_quiet() { drain_fifo; }
expected_quiet=zeros.expected

# A capture that sends a few records and then waits: a FIFO whose writer
# this test holds.
waiting_input() {
  mkfifo "$dir/in"
  exec 5<> "$dir/in"
  head -c 2000 big.txt >&5
}
end_input() { exec 5<&-; }

# Standard output open for reading only: every write fails.
start_read_only() {
  waiting_input
  mkfifo "$dir/f"
  exec 3<> "$dir/f"
  "$work/launch" "$dir" "$program" "$dir/in" 1< "$dir/f" &
}
release_read_only() {
  end_input
  wait_for ended
  drain_fifo
}
expected_read_only=/dev/null

# A terminal: a tmux pane, stopped with Ctrl-S. The program writes to it
# as its terminal, and as a terminal it holds with no session of its own
# (where it cannot open it again). And the pane as /dev/tty under script,
# whose terminal is another: script takes Ctrl-S as input, so there the
# program waits for its capture instead.
start_pane() {  # start_pane COMMAND: COMMAND runs in a fresh 80x25 pane
  [[ -n $socket ]] && tmux -S "$socket" kill-server 2>/dev/null
  socket=$dir/tmux.sock
  # The server keeps none of the test's descriptors.
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 "$1; sleep 60" 3>&- 4>&- 5>&-
}
yes '0101 0101' | head -n 100000 | sed 's/$/\r/' > long.txt
chmod 644 long.txt
stop_pane() {
  wait_for started || return
  tmux -S "$socket" send-keys -t 0 C-s
}
start_terminal() {
  start_pane "IGNORED=${IGNORED:-} $work/launch $dir $program long.txt"
  stop_pane
}
start_terminal_no_session() {
  start_pane "IGNORED=${IGNORED:-} $work/launch $dir setsid $program long.txt > /dev/tty"
  stop_pane
}
start_tty_under_script() {
  waiting_input
  start_pane "exec 7> /dev/tty; script -qec 'IGNORED=${IGNORED:-} $work/launch $dir $program $dir/in >&7' $dir/typescript"
}
release_terminal() { tmux -S "$socket" send-keys -t 0 C-q; }
release_terminal_no_session() { release_terminal; }
release_tty_under_script() { end_input; }

states=(fifo no_input no_error shared pty_master socket quiet read_only
        terminal terminal_no_session tty_under_script)

# A signal ends the program, whatever the state.
for state in "${states[@]}"; do
  for signal in INT TERM HUP; do
    name="$state, SIG$signal"
    new_run
    last_look=
    IGNORED= "start_$state"
    if ! wait_for started; then
      check "$name: the program starts" false
      continue
    fi
    case $state in
      quiet) wait_for reading ;;
      *) wait_for stalled ;;
    esac
    pid=$(cat "$dir/pid")
    sent=$EPOCHREALTIME
    kill -s "$signal" "$pid"
    check "$name: ends" wait_for gone || kill -KILL "$pid"
    echo "  $name: ended $(awk -v a="$sent" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }') s after the signal"
    "release_$state"
    wait_for ended
    check "$name: the signal's status" test "$(cat "$dir/rc")" == $((128 + $(kill -l "$signal")))
    expected=expected_$state
    if [[ -n ${!expected:-} ]]; then
      check "$name: what reached the reader is a prefix" is_prefix "$dir/got" "${!expected}"
    fi
    wait 2>/dev/null
  done
done

# A signal ignored at start stays ignored: once the output moves again, the
# scan goes on to its end.
for state in "${states[@]}"; do
  [[ $state == pty_master || $state == quiet ]] && continue  # no end to wait for
  name="$state, SIGTERM ignored"
  new_run
  last_look=
  IGNORED=TERM "start_$state"
  wait_for started && wait_for stalled
  kill -s TERM "$(cat "$dir/pid")"
  "release_$state"
  check "$name: the scan ends" wait_for ended
  check "$name: exit code 0" test "$(cat "$dir/rc" 2>/dev/null)" == 0
  expected=expected_$state
  if [[ -n ${!expected:-} ]]; then
    check "$name: all of the output" cmp -s "$dir/got" "${!expected}"
  fi
  wait 2>/dev/null
done

# A reader gone for good ends the scan with exit code 0, however it goes.
# run_ended NAME: the program launched in $dir ends by itself, exit code 0.
run_ended() {
  if ! check "$1: ends" wait_for ended; then
    kill -KILL "$(cat "$dir/pid")"
    wait_for ended
  fi
  check "$1: exit code 0" test "$(cat "$dir/rc")" == 0
}

# A TCP reader that reads a little and resets the connection while the
# program writes into it, its capture a FIFO that then has nothing more to
# give: the reset, met at a write, ends the scan.
new_run
waiting_input
cat big.txt >&5 &
feeder=$!
"$tcp_reader" reset 5 "$dir/got" "$work/launch" "$dir" "$program" "$dir/in" &
run_ended "reset by the reader"
check "reset by the reader: what it read" cmp -s "$dir/got" <(head -c 5 big.expected)
kill $feeder 2>/dev/null
end_input
wait 2>/dev/null

# A reader gone while the scan writes nothing: it reads the banner, which
# goes out as the capture is opened, and leaves the scan of 1 TiB without
# a record.
new_run
"$work/launch" "$dir" "$program" zeros.txt | head -c 5 > "$dir/got" &
run_ended "reader gone, nothing written"
wait 2>/dev/null
check "reader gone, nothing written: what it read" cmp -s "$dir/got" <(head -c 5 zeros.expected)

# Standard input, or error, closed at start: /dev/stdin and /dev/stderr
# name no file then, so the scan is of nothing; the program's output never
# comes back to it as input.
for stream in 0 2; do
  new_run
  name=$([[ $stream == 0 ]] && echo /dev/stdin || echo /dev/stderr)
  if [[ $stream == 0 ]]; then
    "$work/launch" "$dir" "$program" "$name" 0<&- | cat > "$dir/got" &
  else
    "$work/launch" "$dir" "$program" "$name" 2>&- | cat > "$dir/got" &
  fi
  run_ended "$name closed"
  wait 2>/dev/null
  check "$name closed: a scan of nothing" cmp -s "$dir/got" zeros.expected
done

# Output to the terminal it was opened on, never to another one: under
# script, /dev/tty names script's terminal, not the pane's that the
# program was given.
new_run
printf '0042 0042\r\n' > "$dir/capture.txt"
start_pane "cd $dir; exec 7> /dev/tty; script -qec '$work/launch $dir $program >&7' typescript"
wait_for ended
tmux -S "$socket" capture-pane -p -t 0 > "$dir/screen"
check "/dev/tty under script: the program's screen" grep -q '^Quorvel located in sector 0042' "$dir/screen"
check "/dev/tty under script: nothing in script's terminal" eval "! grep -q Quorvel '$dir/typescript'"
tmux -S "$socket" kill-server

finish
