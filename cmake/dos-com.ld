/* TALWICK.COM: one segment, loaded at offset 100h, the start-up first.

   The link writes ELF, and objcopy takes its loaded bytes as the .COM file
   (cmake/dos-com.cmake). The ELF linker keeps one copy of what several
   objects hold alike (an inline function's table) and points every use at
   it, and fails the link where a use would land in a section that it
   drops; the linker of a plain binary output did neither, and set such a
   use to address 0 without a word. A section that no rule here names
   fails the link as well (--orphan-handling=error). */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    /* What the linker makes for a loader: a .COM has none, so these must
       stay empty. */
    .rel.dyn : { *(.rel.*) }
    .got : { *(.got) *(.got.plt) *(.igot.plt) *(.iplt) }
    /* Nor has it room for a -g build's debugging information. */
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.debug_*) }
}
ASSERT(SIZEOF(.rel.dyn) == 0 && SIZEOF(.got) == 0,
       "TALWICK.COM: the link left relocations or addresses for a loader, which DOS has not")
/* dos_start.cpp counts what the program needs past its bytes; a program
   without it (the bench's, the tests') keeps its stack where it likes. */
ASSERT(__bss_end + (DEFINED(__program_needs) ? __program_needs : 0) <= 0x10000,
       "TALWICK.COM: the program, its stack and its buffers do not fit in 64 KiB")
