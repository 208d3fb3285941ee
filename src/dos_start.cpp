// The start of TALWICK.COM. DOS loads a .COM file at offset 100h of one
// segment that holds the program, its data, its heap and its stack, with
// the command line at offset 80h, and jumps to its first byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dos_runtime.hpp"
#include "exit_status.hpp"

// The stack starts at the top of the segment, its upper half of ESP clear,
// as 32-bit addressing in real mode needs.
asm(".section .text.start, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "    movl $0xfffc, %esp\n"
    "    calll dos_start\n");

// From the linker script.
extern "C" char __bss_start[], __bss_end[];
using constructor = void (*)();
extern "C" constructor __init_array_start[], __init_array_end[];

// The program's own entry, under its C name.
int program_main(int argc, char *argv[]) asm("main");

namespace
{

constexpr std::size_t stack_room = 6 * 1024;
constexpr std::size_t segment_end = 0x10000;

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

// The segment ends at 64 KiB, or where DOS's memory for the program ends,
// if that is sooner.
char *heap_top()
{
    std::uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    std::uint16_t memory_end = *at_offset<const std::uint16_t>(0x02);
    std::uint32_t room = static_cast<std::uint32_t>(memory_end - segment) * 16;
    std::uintptr_t top = room < segment_end ? room : segment_end;
    return at_offset<char>(top - stack_room);
}

} // namespace

extern "C" [[noreturn]] void dos_start()
{
    std::memset(__bss_start, 0, static_cast<std::size_t>(__bss_end - __bss_start));
    dos_heap(__bss_end, heap_top());
    for (constructor *c = __init_array_start; c != __init_array_end; ++c)
        (*c)();
    int argc = split_command_tail();
    dos_exit(program_main(argc, arguments));
}

void dos_exit(int status)
{
    asm volatile("int $0x21" : : "a"(0x4c00 | (status & 0xff)));
    __builtin_unreachable();
}

void dos_out_of_memory()
{
    dos_exit(static_cast<int>(exit_status::input_failed));
}
