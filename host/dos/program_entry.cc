// Where DOS starts a .COM program, at offset 100h with every segment
// register on the program segment prefix, and where the program ends at
// once on a processor or in memory it cannot run on:
// 1. the processor check, in 8086 code (processor_check.cc);
// 2. the memory check: DOS gives a .COM a block of its own choosing, and
//    the segment past it is at offset 2 of the prefix; the program needs
//    `program_paragraphs` of it (the link's figure, com_program.ld), or it
//    would run over memory it does not own;
// 3. the stack, at the top of the program's own memory; the 32-bit stack
//    pointer the compiled code addresses with has a clear upper half;
// 4. the rest of the block given back to DOS (INT 21h 4Ah; the answer
//    does not matter);
// 5. the zeroed data, the stack and the direction flag cleared;
// 6. start_program, the C++ start-up, which never returns.
// This file holds nothing else, so the compiler writes no code after it,
// and the assembler's mode is left as it is.
asm(R"(
    .section .text.program_entry, "ax", @progbits
    .code16
    .arch i8086
    .globl program_entry
program_entry:
    call processor_check
    jnc 1f
end_at_once:
    mov $0x4c00, %ax        # INT 21h 4Ch, exit code 0
    int $0x21
1:  .arch i386
    mov program_segment_prefix+2, %ax
    mov %cs, %bx
    sub %bx, %ax
    cmp $program_paragraphs, %ax
    jb end_at_once
    movl $stack_top, %esp
    mov $program_paragraphs, %bx
    mov $0x4a, %ah          # ES holds the program segment prefix
    int $0x21
    cld
    mov $zeroed_start, %di
    mov $zeroed_size, %cx
    xor %al, %al
    rep stosb
    calll start_program
    jmp end_at_once
)");
