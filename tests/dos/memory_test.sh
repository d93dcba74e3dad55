#!/usr/bin/env bash
# The memory the DOS program keeps, under DOSBox: the link's figure
# (program_paragraphs, from the start of the program segment prefix to the
# top of the stack) is all it needs, and with one paragraph less it ends
# at once, writing nothing, with exit code 0. LAUNCH.COM starts it in a
# block of exactly the size given and, after it ends, writes the block out
# as the program left it: the start-up cleared the stack, so the lowest
# byte that is no longer 0 shows how deep the stack went. Captures that
# take the program's deepest ways (lines over many chunks, the space's
# room, compaction) show the deepest use, which must leave the margin
# that interrupt handlers and the BIOS, which run on the program's stack,
# need.
#
# memory_test.sh PROGRAMS_FOLDER QUORVEL_ELF NM
set -u
source "$(dirname "$0")/dosbox.sh"
dos_programs=$(realpath "$1")
elf=$2
nm=$3
require "$nm" binutils
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
banner=$'\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n'

# The room left for interrupt handlers and the BIOS beyond the program's
# own deepest use.
margin=512

symbol() { echo $((16#$("$nm" "$elf" | awk -v name="$1" '$3 == name { print $1 }'))); }
paragraphs=$(symbol program_paragraphs)
stack_bottom=$(symbol stack_bottom)
stack_top=$(symbol stack_top)
echo "program_paragraphs: $paragraphs ($((paragraphs * 16)) bytes); stack: $((stack_top - stack_bottom)) bytes"
check "the program's memory ends at the top of its stack" test $((paragraphs * 16)) == "$stack_top"

example='0001 0002\r\n0003 0003\r\n'
mkdir "$work/enough" "$work/short"
printf "$example" > "$work/enough/CAPTURE.TXT"
printf "$example" > "$work/short/CAPTURE.TXT"

dos_launch "$work/enough" "$paragraphs" BLOCK.BIN
check "in exactly its memory: exit code" test "$(dos_exit_code "$work/enough")" == 0
check "in exactly its memory: output" cmp -s "$work/enough/OUT.TXT" \
  <(printf '%s' "$banner"; printf '00010003Quorvel located in sector 0003\r\n    ')
# The block is where the program ran: the program segment prefix, which
# starts with INT 20h, then the program's own first bytes at 100h.
check "the block written out is the program's" cmp -s \
  <(head -c 2 "$work/enough/BLOCK.BIN"; tail -c +257 "$work/enough/BLOCK.BIN" | head -c 64) \
  <(printf '\xcd\x20'; head -c 64 "$dos_programs/QUORVEL.COM")

dos_launch "$work/short" $((paragraphs - 1))
check "in one paragraph less: exit code" test "$(dos_exit_code "$work/short")" == 0
check "in one paragraph less: it ends at once, writing nothing" test -f "$work/short/OUT.TXT" -a ! -s "$work/short/OUT.TXT"

# depth BLOCK-FILE: how deep the stack went, in bytes.
depth() {
  tail -c +$((stack_bottom + 1)) "$1" | head -c $((stack_top - stack_bottom)) |
    od -An -v -tu1 -w1 | awk '$1 != 0 { print NR - 1; exit }' | {
    read -r unused || unused=$((stack_top - stack_bottom))
    echo $((stack_top - stack_bottom - unused))
  }
}

# bytes N CHAR: N bytes of CHAR.
bytes() { head -c "$1" /dev/zero | tr '\0' "$2"; }
deepest=0
deepest_capture=
while read -r name; do
  mkdir "$work/$name"
  case $name in
    example) printf "$example" ;;
    chunks) for n in 255 256 257 600 4097; do bytes "$n" y; printf '\r\n0001 0001\r\n'; done ;;
    room) for n in 32700 32730 32760 40000; do bytes "$n" z; printf '\r\n0002 0002\r'; done ;;
    endings) printf '0003 0003\r\r\n\n0004\n0004\r\x1a' ;;
  esac > "$work/$name/CAPTURE.TXT"
  dos_launch "$work/$name" "$paragraphs" BLOCK.BIN
  used=$(depth "$work/$name/BLOCK.BIN")
  echo "capture $name: the stack went $used bytes deep"
  if ((used > deepest)); then deepest=$used deepest_capture=$name; fi
done << 'EOF'
example
chunks
room
endings
EOF
echo "deepest: $deepest bytes ($deepest_capture), stack: $((stack_top - stack_bottom)) bytes"
check "the stack leaves $margin bytes for interrupt handlers" test $((deepest + margin)) -le $((stack_top - stack_bottom))
check "the stack is not much deeper than needed" test $((deepest + margin + 512)) -gt $((stack_top - stack_bottom))

finish
