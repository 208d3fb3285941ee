// READFILE.COM: reads the file its command tail names, in blocks of 4 KiB
// through int 21h, and does nothing else: the floor that a DOS conversion of
// the same file is measured against. ERRORLEVEL 0 once the whole file was
// read, 1 if it could not be opened or read.
#include <cstdint>

asm(".section .text.start, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "    movl $0xfffc, %esp\n"
    "    calll read_whole_file\n");

namespace
{

constexpr std::uint16_t block_size = 4096;
char block[block_size];
char name[128];

struct registers {
    std::uint32_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// One int 21h call; false when DOS sets the carry flag.
bool dos(registers &r)
{
    std::uint8_t failed;
    asm volatile("int $0x21\n\tsetc %[failed]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [failed] "=m"(failed)
                 :
                 : "memory", "cc");
    return failed == 0;
}

[[noreturn]] void end(std::uint8_t status)
{
    asm volatile("int $0x21" : : "a"(0x4c00 | status));
    __builtin_unreachable();
}

// The command tail at offset 80h: its length, then blanks and the name.
void take_name()
{
    std::uintptr_t offset = 0x80;
    // Hidden from the optimiser, which takes low addresses for null.
    asm("" : "+r"(offset));
    const char *tail = reinterpret_cast<const char *>(offset);
    std::uint8_t length = static_cast<std::uint8_t>(tail[0]);
    std::uint8_t from = 1, to = 0;
    while (from <= length && tail[from] == ' ')
        ++from;
    while (from <= length && tail[from] != ' ' && tail[from] != '\r' && to < sizeof name - 1)
        name[to++] = tail[from++];
    name[to] = '\0';
}

} // namespace

extern "C" [[noreturn]] void read_whole_file()
{
    take_name();
    registers r;
    r.ax = 0x3d00; // open for reading
    r.dx = reinterpret_cast<std::uintptr_t>(name);
    if (!dos(r))
        end(1);
    std::uint32_t handle = r.ax & 0xffff;
    do {
        r = registers();
        r.ax = 0x3f00;
        r.bx = handle;
        r.cx = block_size;
        r.dx = reinterpret_cast<std::uintptr_t>(block);
        if (!dos(r))
            end(1);
    } while ((r.ax & 0xffff) != 0);
    end(0);
}
