// The start of TALWICK.COM. DOS loads a .COM file at offset 100h of one
// segment that holds the program, its data, its heap and its stack, with
// the command line at offset 80h, and jumps to its first byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "config_reader.hpp"
#include "dos_runtime.hpp"
#include "exit_status.hpp"
#include "messages.hpp"
#include "out_buffer.hpp"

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

// From the linker script.
extern "C" char __bss_start[], __bss_end[];
using constructor = void (*)();
extern "C" constructor __init_array_start[], __init_array_end[];

// The program's own entry, under its C name.
int program_main(int argc, char *argv[]) asm("main");

namespace
{

// The deepest run measured used under 1 KiB of stack; DOS and the BIOS
// take some of it too when they are called. cmake/dos-386.cmake reads it
// here.
constexpr std::uintptr_t stack_room = 4096;

// What the program needs past its own bytes, which the linker script checks
// against the segment: the stack and the word above it, the reader's buffer
// and the console's and the node map's, and what malloc rounds them up by.
constexpr std::size_t program_needs =
    stack_room + 4 + reader_buffer_size +
    2 * std::max<std::size_t>(out_buffer::default_capacity, out_buffer::longest_line) + 3 * 3;

// Tells the linker script that figure, as a symbol's value.
[[gnu::used]] void tell_program_needs()
{
    asm volatile(".globl __program_needs\n\t.set __program_needs, %c0" : : "i"(program_needs));
}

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

namespace
{

void (*registered_clean_up)() = nullptr;

// Once: an interrupt during the clean-up ends the process again.
void clean_up()
{
    if (auto run = registered_clean_up) {
        registered_clean_up = nullptr;
        run();
    }
}

[[noreturn]] void end_process(int status)
{
    asm volatile("int $0x21" : : "a"(0x4c00 | (status & 0xff)));
    __builtin_unreachable();
}

// Said at once, after what the console's buffer holds.
[[noreturn]] void end_saying(std::string_view text, exit_status status)
{
    clean_up();
    write_console(text.data(), text.size());
    write_console("\r\n", 2);
    end_process(static_cast<int>(status));
}

} // namespace

void dos_at_exit(void (*run)())
{
    registered_clean_up = run;
}

void dos_exit(int status)
{
    clean_up();
    end_process(status);
}

void dos_fault()
{
    end_saying(msg::internal_fault, exit_status::internal_fault);
}

// The run makes no file before it has every buffer it needs.
void dos_out_of_memory()
{
    end_saying(msg::no_memory, exit_status::no_memory);
}
