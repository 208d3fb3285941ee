// The little of a C and C++ runtime that the program needs on DOS, where no
// library comes with the compiler: memory and string routines, a heap, and
// the hooks that the standard headers call.
//
// The heap is the room between the program's data and its stack, in the
// one 64 KiB segment of a .COM file. malloc takes blocks from its bottom and
// operator new from its top: the only block that grows, the line buffer, is
// malloc's, and the last one, so it grows in place towards the others.
// This file includes no C header: those declare memchr and strrchr twice
// for C++, in forms that the definitions here would clash with.
#include <cstddef>

#include "dos_runtime.hpp"

extern "C" void *memcpy(void *to, const void *from, std::size_t size);

namespace
{

char *malloc_top;  // the end of the blocks taken from the bottom
char *new_bottom;  // the start of the blocks taken from the top
char *last_malloc; // the block that may grow in place

// Each block of malloc's starts with its size.
constexpr std::size_t header = sizeof(std::size_t);

std::size_t &size_of(void *block)
{
    return *reinterpret_cast<std::size_t *>(static_cast<char *>(block) - header);
}

std::size_t rounded(std::size_t size)
{
    return (size + 3) & ~static_cast<std::size_t>(3);
}

void *take_from_top(std::size_t size)
{
    size = rounded(size);
    if (size > static_cast<std::size_t>(new_bottom - malloc_top))
        return nullptr;
    new_bottom -= size;
    return new_bottom;
}

} // namespace

void dos_heap(char *bottom, char *top)
{
    malloc_top = bottom;
    new_bottom = top;
    last_malloc = nullptr;
}

extern "C" {

void *malloc(std::size_t size)
{
    size = rounded(size);
    if (size + header > static_cast<std::size_t>(new_bottom - malloc_top))
        return nullptr;
    char *block = malloc_top + header;
    malloc_top = block + size;
    size_of(block) = size;
    last_malloc = block;
    return block;
}

// Only the last block gives its room back; the program frees its few
// blocks at its end, when nothing matters.
void free(void *block)
{
    if (block != nullptr && block == last_malloc) {
        malloc_top = static_cast<char *>(block) - header;
        last_malloc = nullptr;
    }
}

void *realloc(void *block, std::size_t size)
{
    if (block == nullptr)
        return malloc(size);
    size = rounded(size);
    if (block == last_malloc &&
        size <= static_cast<std::size_t>(new_bottom - static_cast<char *>(block))) {
        size_of(block) = size;
        malloc_top = static_cast<char *>(block) + size;
        return block;
    }
    void *moved = malloc(size);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, block, size_of(block) < size ? size_of(block) : size);
    return moved;
}

void *memcpy(void *to, const void *from, std::size_t size)
{
    auto t = static_cast<char *>(to);
    auto f = static_cast<const char *>(from);
    while (size-- > 0)
        *t++ = *f++;
    return to;
}

void *memmove(void *to, const void *from, std::size_t size)
{
    auto t = static_cast<char *>(to);
    auto f = static_cast<const char *>(from);
    if (t <= f)
        return memcpy(to, from, size);
    while (size-- > 0)
        t[size] = f[size];
    return to;
}

void *memset(void *to, int byte, std::size_t size)
{
    auto t = static_cast<unsigned char *>(to);
    while (size-- > 0)
        *t++ = static_cast<unsigned char>(byte);
    return to;
}

int memcmp(const void *a, const void *b, std::size_t size)
{
    auto x = static_cast<const unsigned char *>(a);
    auto y = static_cast<const unsigned char *>(b);
    for (; size > 0; --size, ++x, ++y)
        if (*x != *y)
            return *x < *y ? -1 : 1;
    return 0;
}

void *memchr(const void *text, int byte, std::size_t size)
{
    auto t = static_cast<const unsigned char *>(text);
    for (; size > 0; --size, ++t)
        if (*t == static_cast<unsigned char>(byte))
            return const_cast<unsigned char *>(t);
    return nullptr;
}

std::size_t strlen(const char *text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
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

std::size_t strcspn(const char *text, const char *stops)
{
    std::size_t n = 0;
    for (; text[n] != '\0'; ++n)
        for (const char *s = stops; *s != '\0'; ++s)
            if (text[n] == *s)
                return n;
    return n;
}

// Called for a pure virtual function, which a correct program never does.
void __cxa_pure_virtual()
{
    dos_out_of_memory();
}

} // extern "C"

// The buffers are made once, at the start, in a heap of a fixed size; should
// the machine leave less than that, the run ends before any file is opened.
void *operator new(std::size_t size)
{
    void *block = take_from_top(size);
    if (block == nullptr)
        dos_out_of_memory();
    return block;
}

// The program's buffers live until its end.
void operator delete(void *) noexcept {}
void operator delete(void *, std::size_t) noexcept {}

// What the standard containers call on a misuse the program never makes.
namespace std
{
void __throw_length_error(const char *)
{
    dos_out_of_memory();
}
void __throw_bad_alloc()
{
    dos_out_of_memory();
}
void __throw_bad_array_new_length()
{
    dos_out_of_memory();
}
void __throw_out_of_range_fmt(const char *, ...)
{
    dos_out_of_memory();
}
} // namespace std
