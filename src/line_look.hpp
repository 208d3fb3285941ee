// Whether a line, as the file has it, must be normalised before it is read:
// where it holds the gateway keyword, or a carriage return before its last
// byte, which the normalising drops so that the text on either side of it
// joins. Hardly a line does; every other one is read as it is, and an `m`
// in a name or a comment costs a compare.
#ifndef TALWICK_LINE_LOOK_HPP
#define TALWICK_LINE_LOOK_HPP

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "run_state.hpp"

namespace line_look
{

#if defined(__SSE2__)
constexpr bool at_once = true;
#else
constexpr bool at_once = false;
#endif

inline char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool keyword_at(const char *p)
{
    for (std::size_t i = 0; i < gateway_keyword.size(); ++i)
        if (lower(p[i]) != gateway_keyword[i])
            return false;
    return true;
}

// Whether the keyword stands anywhere in the `size` bytes at `p`, in any
// case: at each of its first letter that leaves room for the rest.
inline bool holds_keyword(const char *p, std::size_t size)
{
    if (size < gateway_keyword.size())
        return false;
    const char *last = p + size - gateway_keyword.size();
    for (char first : {'m', 'M'}) {
        for (const char *at = p; at <= last; ++at) {
            at = static_cast<const char *>(std::memchr(at, first, last + 1 - at));
            if (at == nullptr)
                break;
            if (keyword_at(at))
                return true;
        }
    }
    return false;
}

// The plain form, a search of the line for each byte that matters.
inline bool needs_normalising_by_bytes(const char *p, std::size_t size)
{
    // The last byte may be the carriage return of a CR LF.
    if (size > 1 && std::memchr(p, '\r', size - 1) != nullptr)
        return true;
    return holds_keyword(p, size);
}

#if defined(__SSE2__)
// Bit i is set where place i of the 16 at `p` holds the keyword's first
// letter and the place 12 bytes on its last, or where it holds a carriage
// return. The bit 0x20 folds a letter and turns no other byte into `m` or
// `l`.
inline unsigned places_16(const char *p)
{
    const __m128i fold = _mm_set1_epi8(0x20);
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i on = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12));
    __m128i first = _mm_cmpeq_epi8(_mm_or_si128(here, fold), _mm_set1_epi8('m'));
    __m128i last = _mm_cmpeq_epi8(_mm_or_si128(on, fold), _mm_set1_epi8('l'));
    __m128i found =
        _mm_or_si128(_mm_and_si128(first, last), _mm_cmpeq_epi8(here, _mm_set1_epi8('\r')));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}

// The places found at `p`: a carriage return, or a keyword indeed, where a
// word such as "mail" may only end a run of 13 bytes with an l.
inline bool any_found(const char *p, unsigned bits)
{
    for (; bits != 0; bits &= bits - 1) {
        const char *at = p + __builtin_ctz(bits);
        if (*at == '\r' || keyword_at(at))
            return true;
    }
    return false;
}

// As needs_normalising_by_bytes decides it, 16 places at a time: whole
// blocks of 16 first, then the places left, short of the last byte, which
// holds neither. The reader's slack covers the 27 bytes read past it.
inline bool needs_normalising_by_16(const char *p, std::size_t size)
{
    static_assert(line_slack >= 16 + 12);
    if (size < 2)
        return false;
    std::size_t i = 0;
    for (; i + 16 < size; i += 16)
        if (unsigned bits = places_16(p + i); bits != 0 && any_found(p + i, bits))
            return true;
    unsigned bits = places_16(p + i) & ((1u << (size - 1 - i)) - 1);
    return bits != 0 && any_found(p + i, bits);
}
#else
inline bool needs_normalising_by_16(const char *, std::size_t)
{
    return true;
}
#endif

inline bool needs_normalising(const char *p, std::size_t size)
{
    if constexpr (at_once)
        return needs_normalising_by_16(p, size);
    else
        return needs_normalising_by_bytes(p, size);
}

} // namespace line_look

#endif
