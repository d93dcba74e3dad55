// The processor check the program makes before anything else: GCC's
// 16-bit code needs a 386 or later, and an older processor must not meet an
// instruction it lacks. A near subroutine in 8086 code: it returns with the
// carry flag clear on a 386 or later and set on an older processor, and
// leaves the other flags as it found them, but for the arithmetic ones. The
// flags register tells the processors apart: an 8086 (8088, 80186, NEC V20
// and V30) always has bits 12 to 15 set; an 80286 in real mode always has
// them clear; a 386 can set bits 12 to 14 (IOPL and NT; in virtual 8086
// mode at least NT).
//
// The assembler checks that only 8086 instructions are used. This file
// holds nothing else and is built with no instrumentation, so the compiler
// writes no code after it, and the assembler's mode is left as it is.
asm(R"(
    .section .text.program_entry.processor_check, "ax", @progbits
    .code16
    .arch i8086
    .globl processor_check, processor_check_end
processor_check:
    pushf
    pop %bx                 # the flags as they were
    mov %bx, %ax
    and $0x0fff, %ax        # try to clear bits 12 to 15
    push %ax
    popf
    pushf
    pop %ax
    and $0xf000, %ax
    cmp $0xf000, %ax
    je 1f                   # they stayed set: an 8086
    mov %bx, %ax
    or $0x7000, %ax         # try to set bits 12 to 14
    push %ax
    popf
    pushf
    pop %ax
    push %bx
    popf
    test $0x7000, %ax
    jz 2f                   # they stayed clear: an 80286
    clc
    ret
1:  push %bx
    popf
2:  stc
    ret
processor_check_end:
)");
