// The little of a C and C++ runtime that the program needs on DOS, where no
// library comes with the compiler: memory and string routines, a heap, and
// the hooks that the compiler's code calls.
//
// The heap is the room between the program's data and its stack, in the
// one 64 KiB segment of a .COM file: malloc takes the few buffers the run
// makes at its start from its bottom, one after the other.
// This file includes no C header: those declare memchr and strrchr twice
// for C++, in forms that the definitions here would clash with.
#include <cstddef>
#include <cstdint>

#include "dos_runtime.hpp"

extern "C" void *memcpy(void *to, const void *from, std::size_t size);

namespace
{

char *malloc_top;  // the end of the blocks taken
char *heap_top;    // the end of the room for them
char *last_malloc; // the block that free can give back

std::size_t rounded(std::size_t size)
{
    return (size + 3) & ~static_cast<std::size_t>(3);
}

} // namespace

void dos_heap(char *bottom, char *top)
{
    malloc_top = bottom;
    heap_top = top;
    last_malloc = nullptr;
}

extern "C" {

void *malloc(std::size_t size)
{
    size = rounded(size);
    if (size > static_cast<std::size_t>(heap_top - malloc_top))
        return nullptr;
    char *block = malloc_top;
    malloc_top = block + size;
    last_malloc = block;
    return block;
}

// Only the last block gives its room back; the program frees its few
// blocks at its end, when nothing matters.
void free(void *block)
{
    if (block != nullptr && block == last_malloc) {
        malloc_top = static_cast<char *>(block);
        last_malloc = nullptr;
    }
}

// The string instructions move and scan a whole block in one instruction,
// far faster than a loop of single bytes, above all under an emulator,
// which decodes each instruction of a loop anew. The operands are named in
// full so that the assembler gives them 32-bit addresses (ESI, EDI, ECX),
// as the rest of the 16-bit code has; the direction flag is clear on entry,
// as the calling convention wants, and clear again on return.

void *memcpy(void *to, const void *from, std::size_t size)
{
    void *t = to;
    std::size_t words = size / 4;
    asm volatile("rep movsl (%%esi), %%es:(%%edi)" : "+D"(t), "+S"(from), "+c"(words) : : "memory");
    std::size_t rest = size % 4;
    asm volatile("rep movsb (%%esi), %%es:(%%edi)" : "+D"(t), "+S"(from), "+c"(rest) : : "memory");
    return to;
}

// Overlapping with the destination above: copied from the last byte down.
void *memmove(void *to, const void *from, std::size_t size)
{
    auto t = static_cast<char *>(to);
    auto f = static_cast<const char *>(from);
    if (t <= f || t >= f + size)
        return memcpy(to, from, size);
    t += size - 1;
    f += size - 1;
    asm volatile("std\n\t"
                 "rep movsb (%%esi), %%es:(%%edi)\n\t"
                 "cld"
                 : "+D"(t), "+S"(f), "+c"(size)
                 :
                 : "memory");
    return to;
}

void *memset(void *to, int byte, std::size_t size)
{
    void *t = to;
    std::uint32_t pattern = static_cast<unsigned char>(byte) * 0x01010101u;
    std::size_t words = size / 4;
    asm volatile("rep stosl %%eax, %%es:(%%edi)" : "+D"(t), "+c"(words) : "a"(pattern) : "memory");
    std::size_t rest = size % 4;
    asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(t), "+c"(rest) : "a"(pattern) : "memory");
    return to;
}

// repe cmpsb stops one byte past the first that differs.
int memcmp(const void *a, const void *b, std::size_t size)
{
    if (size == 0)
        return 0;
    auto x = static_cast<const unsigned char *>(a);
    auto y = static_cast<const unsigned char *>(b);
    bool equal;
    asm("repe cmpsb %%es:(%%edi), (%%esi)"
        : "+S"(x), "+D"(y), "+c"(size), "=@ccz"(equal)
        :
        : "memory");
    if (equal)
        return 0;
    return x[-1] < y[-1] ? -1 : 1;
}

// repne scasb stops one byte past the byte it found.
void *memchr(const void *text, int byte, std::size_t size)
{
    if (size == 0)
        return nullptr;
    auto t = static_cast<const unsigned char *>(text);
    bool found;
    asm("repne scasb %%es:(%%edi), %%al"
        : "+D"(t), "+c"(size), "=@ccz"(found)
        : "a"(byte)
        : "memory");
    return found ? const_cast<unsigned char *>(t - 1) : nullptr;
}

std::size_t strlen(const char *text)
{
    std::size_t left = ~static_cast<std::size_t>(0);
    asm("repne scasb %%es:(%%edi), %%al" : "+D"(text), "+c"(left) : "a"(0) : "memory");
    // The scan counted the zero too.
    return ~left - 1;
}

int strcmp(const char *a, const char *b)
{
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

char *strrchr(const char *text, int byte)
{
    const char *found = nullptr;
    for (;; ++text) {
        if (*text == static_cast<char>(byte))
            found = text;
        if (*text == '\0')
            return const_cast<char *>(found);
    }
}

// One scan of the text for each stop, each only as far as the nearest stop
// found so far: a few stops over a short text, as the program asks for, cost
// far less so than a loop over every byte.
std::size_t strcspn(const char *text, const char *stops)
{
    std::size_t n = strlen(text);
    for (; *stops != '\0' && n > 0; ++stops)
        if (auto stop = static_cast<const char *>(memchr(text, *stops, n)))
            n = static_cast<std::size_t>(stop - text);
    return n;
}

// The program's objects live until it ends, and DOS frees what they hold:
// no destructor is run at the exit.
void *__dso_handle;
int __cxa_atexit(void (*)(void *), void *, void *)
{
    return 0;
}

// A failed assertion, in a build that keeps them: there is no room for the
// text of every one, and the run ends as for any other fault of its own.
[[noreturn]] void __assert_fail(const char *, const char *, unsigned, const char *)
{
    dos_fault();
}

} // extern "C"

// What the deleting form of a virtual destructor calls, which nothing does:
// the program deletes no object.
void operator delete(void *) noexcept {}
void operator delete(void *, std::size_t) noexcept {}
