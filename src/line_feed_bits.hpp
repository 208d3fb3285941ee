// The line feeds of 64 bytes at once, as the bits of a number: a search
// per line costs a call, and a branch that guesses wrong each time a line
// is longer than the search's first step, where 64 bytes from a line's
// start hold its end nearly always. Only where the processor compares 16
// bytes in one instruction; elsewhere (the 386 of DOS) the reader searches
// each line with memchr, the plain way that the tests hold this one to.
#ifndef TALWICK_LINE_FEED_BITS_HPP
#define TALWICK_LINE_FEED_BITS_HPP

#include <cstdint>

#include "sixteen_at_once.hpp"

#if defined(__SSE2__)
// Bit i is set where p[i] is a line feed; all 64 bytes are read.
inline std::uint64_t line_feed_bits(const char *p)
{
    const __m128i feed = _mm_set1_epi8('\n');
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
        auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed)));
        bits |= static_cast<std::uint64_t>(marks) << (16 * i);
    }
    return bits;
}
#else
inline std::uint64_t line_feed_bits(const char *)
{
    return 0;
}
#endif

#endif
