# The program's fixtures: capture files, the command tail, and the exact
# bytes a redirected standard output receives, with the exit code. One table
# for every platform; each platform's runner defines run_program (runs the
# built program with the arguments given, in the current folder), sources
# this file and reports. A runner's run_program that returns 77 says its
# platform cannot be given the case at all (the reason on standard error):
# the case is reported as skipped, by name. Cases whose names a platform's
# file names cannot hold are marked so in the table (not_on).
banner=$'\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
cases=0
skipped=0

# check NAME FILE CONTENTS EXPECTED [ARGS...]
# CONTENTS and EXPECTED are printf formats (\r, \n, \xHH); EXPECTED is what
# follows the banner block. FILE is where CONTENTS go ("-" for nowhere).
check() {
  local name=$1 file=$2 contents=$3 expected=$4
  shift 4
  cases=$((cases + 1))
  local dir="$work/$cases"
  mkdir -p "$dir"
  [[ $file != - ]] && printf "$contents" > "$dir/$file"
  { printf '%s' "$banner"; printf "$expected"; } > "$dir/expected"
  (cd "$dir" && run_program "$@" > "$dir/actual" 2> "$dir/stderr")
  local rc=$?
  if [[ $rc == 77 ]]; then
    echo "SKIP $name: $(cat "$dir/stderr")"; skipped=$((skipped + 1))
  elif [[ $rc != 0 ]]; then
    echo "FAIL $name: exit code $rc"; failures=$((failures + 1))
    [[ -s $dir/stderr ]] && head -c 500 "$dir/stderr"
  elif ! cmp -s "$dir/expected" "$dir/actual"; then
    echo "FAIL $name: output differs"
    echo "  expected: $(od -An -c "$dir/expected" | tr -s ' ' | tail -c 200)"
    echo "  actual:   $(od -An -c "$dir/actual" | tr -s ' ' | tail -c 200)"
    failures=$((failures + 1))
  elif [[ -s $dir/stderr ]]; then
    echo "FAIL $name: wrote to standard error"; failures=$((failures + 1))
  fi
}

# not_on PLATFORM REASON check NAME ...: a case whose names PLATFORM's
# file names cannot hold, so the table leaves it out there, with its
# reason, and reports it as skipped, by name; each runner names its
# platform in `platform`.
not_on() {
  local where=$1 reason=$2
  shift 2
  if [[ ${platform:-} == "$where" ]]; then
    cases=$((cases + 1))
    echo "SKIP $2: $reason"; skipped=$((skipped + 1))
    return
  fi
  "$@"
}

example='0001 0002\r\n0002 0003\r\n0003 0003\r\n0004 0005\r\n'
example_out='000100020003Quorvel located in sector 0003\r\n0004    '
R='Quorvel located in sector '

check "example, default name" capture.txt "$example" "$example_out"
check "example, named" scan.log "$example" "$example_out" scan.log
check "tail of blanks and tabs" capture.txt "$example" "$example_out" $' \t '
check "leading blanks dropped" other.txt "$example" "$example_out" '  other.txt'
not_on dos "a DOS name holds no blank" check "words joined by one blank" "a b" "$example" "$example_out" a b
not_on dos "a DOS name holds no blank" check "inner blanks kept" "a  b" "$example" "$example_out" "a  b"
# The tail keeps its trailing blank; the host matches the name with the
# file system's rules, and on Windows those drop trailing blanks and dots,
# so a runner may say which file the name "x " finds.
not_on dos "a DOS name holds no blank" check "trailing blank kept" "${trailing_blank_file:-x }" "$example" "$example_out" "x "
not_on dos "DOS names have one letter case" check "case kept" Scan.TXT "$example" "$example_out" Scan.TXT
check "missing file: no fallback" capture.txt "$example" '    ' missing.txt
check "missing default file" - '' '    '
check "empty file" capture.txt '' '    '
check "8 and 10 byte lines" capture.txt '0001 001\r\n 0001 0001\r\n0001 0001 \r\n' '    '
check "any separator" capture.txt '1234-1234\r\n1234X1234\r\n' "1234${R}1234\r\n1234${R}1234\r\n    "
check "letter case differs" capture.txt 'abcd ABCD\r\n' 'abcd    '
check "nine blanks" capture.txt '         \r\n' "    ${R}    \r\n    "
check "letters and punctuation" capture.txt 'A-7! A-7!\r\n' "A-7!${R}A-7!\r\n    "
check "last line without end" capture.txt '0001 0002\r\n0042 0042' "00010042${R}0042\r\n    "
check "LF line ends" capture.txt '0001 0001\n0002 0002\n' '    '
check "LF inside a 9-byte line" capture.txt '12\n4 12\n4' "12\n4${R}12\n4\r\n    "
check "CR line ends" capture.txt '0001 0001\r0002 0003\r' "0001${R}0001\r\n0002    "
check "blank and short lines" capture.txt '\r\n\r\nx\r\n0005 0005\r\n' "0005${R}0005\r\n    "
check "^Z ends the data" capture.txt '0001 0001\x1a\r\n0002 0002\r\n' "0001${R}0001\r\n    "
check "^Z first" capture.txt '\x1a0001 0001\r\n' '    '
check "match on the last record" capture.txt '0001 0002\r\n0003 0003\r\n' "00010003${R}0003\r\n    "
check "NUL and high bytes" capture.txt '\x00\xff\x80\x01 \x00\xff\x80\x01\r\n' "\x00\xff\x80\x01${R}\x00\xff\x80\x01\r\n    "
check "escape bytes untouched" capture.txt '\x1b[2J \x1b[2J\r\n' "\x1b[2J${R}\x1b[2J\r\n    "
check "overlong line is no record" capture.txt "$(head -c 40000 /dev/zero | tr '\0' 7)1234 1234\r\n5678 5678\r\n" "5678${R}5678\r\n    "
check "a directory" - '' '    ' /
check "a path through a file" capture.txt "$example" '    ' capture.txt/x
check "a file that cannot be read" - '' '    ' /proc/self/mem
not_on dos "a DOS name holds no blank" check "non-ASCII name" "é ü.txt" "$example" "$example_out" "é ü.txt"


summary="$((cases - failures - skipped)) passed, $failures failed"
if ((skipped > 0)); then summary+=", $skipped skipped"; fi
echo "$summary"
[[ $failures == 0 ]]
