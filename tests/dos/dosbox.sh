# Sourced by the DOS build's tests: DOS commands run under DOSBox with no
# display and no sound. Set `dos_programs` to the folder that holds the
# .COM programs (drive D:) before calling dos_run.
source "$(dirname "${BASH_SOURCE[0]}")/../script_helpers.sh"
require dosbox dosbox
require timeout coreutils

# DOSBox hangs rather than fails on an instruction it cannot run: a run
# that has not ended by then is cut short and fails. Generous, as the
# machine may be loaded.
dos_deadline=${DOS_DEADLINE:-300}
# The emulated processor's speed, in instructions a millisecond: a fixed
# figure that the machine keeps up with (measured: "max" throttles itself
# and took 8.8 s where this takes 2.3 s); DOS_CYCLES=20000 is nearer the
# machines DOS ran on.
dos_cycles=${DOS_CYCLES:-1000000}

# dos_batch FOLDER LINE...: FOLDER/RUN.BAT, the LINEs with DOS line ends,
# echo off.
dos_batch() {
  local folder=$1
  shift
  { printf '@echo off\r\n'; printf '%s\r\n' "$@"; } > "$folder/RUN.BAT"
}

# dos_run FOLDER: runs FOLDER/RUN.BAT under DOSBox, with FOLDER as drive
# C: (the current drive) and the programs as drive D:. DOSBox's own exit
# code is not the program's; a batch file writes what it needs into
# FOLDER. Fails when DOSBox did not end before the deadline. DOSBox's
# messages go to FOLDER.log, its configuration is FOLDER.conf, and its
# home is a folder of its own, so that it reads no configuration but this.
dos_run() {
  local folder=$1
  mkdir -p "$folder.home"
  cat > "$folder.conf" << EOF
[dosbox]
memsize=16
[cpu]
core=auto
cycles=fixed $dos_cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$folder"
mount d "$dos_programs"
c:
call RUN.BAT
exit
EOF
  HOME=$folder.home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout "$dos_deadline" dosbox -conf "$folder.conf" > "$folder.log" 2>&1
  local rc=$?
  if [[ $rc == 124 ]]; then
    echo "DOSBox did not end within $dos_deadline s: $folder"
    return 1
  fi
}

# dos_exit_code_lines [FILE]: the lines of a batch file that record the
# exit code of the command before them in FILE (RC.TXT), as "0" or
# "not 0", as a batch file cannot print it; one a line, to read into an
# array. dos_exit_code FOLDER [FILE] gives what they recorded.
dos_exit_code_lines() {
  local file=${1:-RC.TXT}
  printf '%s\n' "if errorlevel 1 echo not 0>$file" "if not errorlevel 1 echo 0>$file"
}
dos_exit_code() {
  local file=$1/${2:-RC.TXT}
  if [[ -f $file ]]; then tr -d '\r\n' < "$file"; else echo none; fi
}

# dos_scan FOLDER [TAIL]: runs `D:\QUORVEL.COM<TAIL>OUT.TXT` in FOLDER, as
# typed at the prompt (a command tail starts with the blank after the
# name), and records its exit code. Fails when DOSBox did not end.
dos_scan() {
  local folder=$1 tail=${2:-}
  rm -f "$folder/OUT.TXT" "$folder/RC.TXT"
  local record
  mapfile -t record < <(dos_exit_code_lines)
  dos_batch "$folder" "D:\\QUORVEL.COM$tail>OUT.TXT" "${record[@]}"
  dos_run "$folder"
}

# dos_launch FOLDER PARAGRAPHS [BLOCK-FILE]: runs QUORVEL.COM through
# LAUNCH.COM with the command tail in FOLDER/TAIL.BIN, byte for byte, in
# a block of PARAGRAPHS, output to OUT.TXT; records its exit code.
dos_launch() {
  local folder=$1 paragraphs=$2 block=${3:-}
  rm -f "$folder/OUT.TXT" "$folder/RC.TXT"
  [[ -f $folder/TAIL.BIN ]] || : > "$folder/TAIL.BIN"
  local record
  mapfile -t record < <(dos_exit_code_lines)
  dos_batch "$folder" "D:\\LAUNCH.COM D:\\QUORVEL.COM TAIL.BIN $paragraphs $block>OUT.TXT" \
    "${record[@]}"
  dos_run "$folder"
}
