/*
 * Moves bytes through C stdio for files, and out of a view that shrinks with each read for memory.
 */
#include "byte_stream.hpp"

#include <algorithm>
#include <cstring>

std::ptrdiff_t file_source::read(char *data, std::size_t size)
{
    std::size_t got = std::fread(data, 1, size, file);
    // Zero bytes can mean the end or an error; bytes got before an error are still returned.
    if (got == 0 && std::ferror(file))
        return -1;
    return static_cast<std::ptrdiff_t>(got);
}

bool file_sink::write(const char *data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

std::ptrdiff_t memory_source::read(char *data, std::size_t size)
{
    std::size_t n = std::min({size, piece, bytes.size()});
    if (n > 0)
        std::memcpy(data, bytes.data(), n);
    bytes.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
}
