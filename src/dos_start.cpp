// The start of TALWICK.COM. DOS loads a .COM file at offset 100h of one
// segment that holds the program, its data, its heap and its stack, with
// the command line at offset 80h, and jumps to its first byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dos_runtime.hpp"
#include "exit_status.hpp"
#include "messages.hpp"

// The stack starts at the top of the memory DOS gave the program, or of the
// segment if that is sooner (the PSP's word at 02h is the first paragraph
// past that memory), its upper half of ESP clear, as 32-bit addressing in
// real mode needs; dos_start is told where. The string instructions of the
// runtime count on a clear direction flag, which DOS does not promise.
asm(".pushsection .text.start, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movzwl 0x02, %eax\n"
    "    movw %cs, %dx\n"
    "    movzwl %dx, %edx\n"
    "    subl %edx, %eax\n"
    "    shll $4, %eax\n"
    "    cmpl $0x10000, %eax\n"
    "    jb 1f\n"
    "    movl $0x10000, %eax\n"
    "1:  subl $4, %eax\n"
    "    movl %eax, %esp\n"
    "    pushl %eax\n"
    "    calll dos_start\n"
    ".popsection\n");

// What the program needs past its own bytes, which the linker script checks
// against the segment: the stack, the reader's buffer of a read block and
// the longest line the reader holds (32,767 bytes with its CR LF), the
// console's and the node map's buffers of a write block each, and the
// heap's own bytes for them.
#define TALWICK_TEXT(x) TALWICK_TEXT_OF(x)
#define TALWICK_TEXT_OF(x) #x
asm(".globl __program_needs\n"
    ".set __program_needs, 4100 + " TALWICK_TEXT(TALWICK_READ_BLOCK) " + 32767 + 2 * " TALWICK_TEXT(
        TALWICK_WRITE_BLOCK) " + 32\n");

// From the linker script.
extern "C" char __bss_start[], __bss_end[];
using constructor = void (*)();
extern "C" constructor __init_array_start[], __init_array_end[];

// The program's own entry, under its C name.
int program_main(int argc, char *argv[]) asm("main");

namespace
{

// The deepest run measured used under 1 KiB of stack; DOS and the BIOS
// take some of it too when they are called.
// Also counted in __program_needs above and in cmake/dos-386.cmake.
constexpr std::uintptr_t stack_room = 4 * 1024;

// The command tail, split at blanks into the words of argv.
constexpr int most_arguments = 64;
char command_tail[128];
char *arguments[most_arguments + 2];

template <typename T>
T *at_offset(std::uintptr_t offset)
{
    // Hidden from the optimiser, which takes low addresses for null.
    asm("" : "+r"(offset));
    return reinterpret_cast<T *>(offset);
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

int split_command_tail()
{
    const auto *tail = at_offset<const unsigned char>(0x80);
    std::size_t length = tail[0] < sizeof command_tail ? tail[0] : sizeof command_tail - 1;
    std::memcpy(command_tail, tail + 1, length);
    command_tail[length] = '\0';
    int count = 0;
    arguments[count++] = const_cast<char *>("TALWICK");
    for (char *p = command_tail; *p != '\0' && *p != '\r';) {
        if (is_blank(*p)) {
            *p++ = '\0';
            continue;
        }
        if (count <= most_arguments)
            arguments[count++] = p;
        while (*p != '\0' && *p != '\r' && !is_blank(*p))
            ++p;
        if (*p == '\r')
            *p = '\0';
    }
    arguments[count] = nullptr;
    return count;
}

// DOS gives back the count in AX, and may change the flags.
void write_console(const char *text, std::size_t size)
{
    std::uint32_t function = 0x4000;
    asm volatile("int $0x21" : "+a"(function) : "b"(1), "c"(size), "d"(text) : "memory", "cc");
}

} // namespace

extern "C" [[noreturn]] void dos_start(std::uintptr_t stack_top)
{
    std::memset(__bss_start, 0, static_cast<std::size_t>(__bss_end - __bss_start));
    std::uintptr_t heap_end = stack_top - stack_room;
    if (stack_top < stack_room || heap_end < reinterpret_cast<std::uintptr_t>(__bss_end))
        dos_out_of_memory();
    dos_heap(__bss_end, at_offset<char>(heap_end));
    for (constructor *c = __init_array_start; c != __init_array_end; ++c)
        (*c)();
    int argc = split_command_tail();
    dos_exit(program_main(argc, arguments));
}

void dos_exit(int status)
{
    dos_settle_console();
    asm volatile("int $0x21" : : "a"(0x4c00 | (status & 0xff)));
    __builtin_unreachable();
}

// Said at once, whatever the console's buffer holds.
void dos_end_saying(std::string_view text, exit_status status)
{
    dos_settle_console();
    write_console(text.data(), text.size());
    write_console("\r\n", 2);
    dos_exit(static_cast<int>(status));
}

// The run makes no file before it has every buffer it needs.
void dos_out_of_memory()
{
    dos_end_saying(msg::no_memory, exit_status::no_memory);
}
