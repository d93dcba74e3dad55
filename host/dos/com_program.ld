/* A tiny-model .COM program: one 64 KiB segment that starts with the
   256-byte program segment prefix DOS builds, then the file's bytes as
   loaded at 100h (code, constants, initialised data), then what the file
   does not hold: the zeroed data (the string space among it) and the stack.
   CS, DS, ES and SS all hold the segment, so a near pointer is an offset
   into it. The link is an ELF file; the .COM is its bytes from 100h on. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(program_entry)

/* The program's deepest use of the stack as measured under DOSBox
   (tests/dos/memory_test.sh: 294 bytes), 512 bytes more for the interrupt
   handlers and BIOS services that run on it, rounded up. */
stack_size = 1024;

SECTIONS
{
  program_segment_prefix = 0;

  . = 0x100;
  .text : {
    KEEP(*(.text.program_entry))
    *(.text.program_entry.*)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* The start-up runs no constructors: there must be none. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "a global object needs a constructor at run time")

  .bss (NOLOAD) : {
    zeroed_start = .;
    *(.bss .bss.* COMMON)
  }
  . = ALIGN(16);
  stack_bottom = .;
  . += stack_size;
  stack_top = .;
  zeroed_size = stack_top - zeroed_start;

  /* The program's own memory, from the start of the program segment
     prefix to the top of the stack, in paragraphs of 16 bytes. */
  program_paragraphs = stack_top / 16;
  /* Below the segment's end by a margin, so that the 32-bit stack pointer
     the compiled code addresses with never wraps. */
  ASSERT(stack_top <= 0xFFF0, "the program does not fit one 64 KiB segment")

  /* What the linker makes for position-independent code and dynamic
     linking, which a .COM has none of: there must be nothing in it. */
  .unused : { *(.got .got.plt .plt .iplt .igot.plt .rel.* .rela.*) }
  ASSERT(SIZEOF(.unused) == 0, "the code needs a GOT, a PLT or relocations at run time")

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
