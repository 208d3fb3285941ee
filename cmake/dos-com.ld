/* TALWICK.COM: one segment, loaded at offset 100h, the start-up first. */
OUTPUT_FORMAT(binary)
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
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
/* dos_start.cpp counts what the program needs past its bytes; a program
   without it (the bench's) needs only its stack. */
ASSERT(__bss_end + (DEFINED(__program_needs) ? __program_needs : 4100) <= 0x10000,
       "TALWICK.COM: the program, its stack and its buffers do not fit in 64 KiB")
