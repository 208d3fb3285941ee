/*
 * Each read copies the least of the room, the piece and what is left.
 */
#include "memory_stream.hpp"

#include <algorithm>
#include <cstring>

std::ptrdiff_t memory_source::read(char *data, std::size_t size)
{
    std::size_t n = std::min({size, piece, bytes.size()});
    if (n > 0)
        std::memcpy(data, bytes.data(), n);
    bytes.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
}
