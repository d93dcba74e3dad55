#!/usr/bin/env bash
# What DOSBox cannot show, read from the program's code: it emulates a
# later processor than the 386 the program needs, so the program's
# disassembly must hold no instruction a 386 lacks (CMOV, BSWAP, CMPXCHG,
# XADD, CPUID, RDTSC and the like, SSE, MMX, x87, ENDBR32), no segment
# register the start-up does not set (the stack protector's %gs:), and the
# entry must be the start-up, at 100h, before anything else. The processor
# check itself is only 8086 code: the assembler is told so (.arch i8086).
#
# instruction_set_test.sh PROGRAM_ELF OBJDUMP
set -u
source "$(dirname "$0")/../script_helpers.sh"
elf=$1
objdump=$2
require "$objdump" binutils
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 16-bit code with 32-bit operand and address prefixes, as GCC writes it.
"$objdump" -d -M i8086 "$elf" > "$work/code" || exit 1
"$objdump" -f "$elf" > "$work/header"
check "the code was read" grep -q 'program_entry' "$work/code"

# none PATTERN: no line of the code matches PATTERN; shows those that do.
none() {
  if grep -Eq "$1" "$work/code"; then
    grep -E "$1" "$work/code" | head -5
    return 1
  fi
}
# A line is the address, the bytes and the instruction, between tabs. UD2,
# which the run-time puts after the end of the process as a trap that is
# never reached, is no instruction on any processor, which is its purpose.
tab=$'\t'
later='(cmov[a-z]*|bswap|cmpxchg[a-z0-9]*|xadd|cpuid|rdtsc[a-z]*|rdmsr|wrmsr|rdpmc|invd|wbinvd|invlpg|sysenter|sysexit|syscall|movbe|popcnt|lzcnt|tzcnt|crc32|endbr32|endbr64|f[a-z0-9]+)'
check "no instruction a 386 lacks" none "^ +[0-9a-f]+:$tab[0-9a-f ]+$tab$later( |\$)"
check "no SSE, MMX or x87 register" none '%(xmm|ymm|mm|st)[0-9(]'
check "no %fs: or %gs:" none '%[fg]s:'
check "the entry is at 100h" grep -q 'start address 0x00000100' "$work/header"
check "the entry is the start-up" grep -q '^00000100 <program_entry>:' "$work/code"

finish
