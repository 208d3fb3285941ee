// Whether the text of a line, as the file has it, must be normalised before
// it is read: where it holds the gateway keyword, or a carriage return
// before the line's last byte, which the normalising drops so that the text
// on either side of it joins. Hardly a line does; every other one is read as
// it is, and an `m` in a name or a comment costs a compare. The text ends at
// a comment or a zero byte; what follows it counts for nothing.
#ifndef TALWICK_LINE_LOOK_HPP
#define TALWICK_LINE_LOOK_HPP

#include <cstddef>
#include <cstring>
#include <string_view>

#include "sixteen_at_once.hpp"

#include "ascii_case.hpp"
#include "run_state.hpp"

namespace line_look
{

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

// The plain form, a search for each byte that matters: the `size` bytes at
// `p` run to the line's end, and its last byte may be the carriage return
// of a CR LF.
inline bool needs_normalising_by_bytes(const char *p, std::size_t size)
{
    if (size < 2)
        return false;
    std::size_t text = size;
    if (auto semicolon = static_cast<const char *>(std::memchr(p, ';', text)))
        text = static_cast<std::size_t>(semicolon - p);
    if (auto zero = static_cast<const char *>(std::memchr(p, '\0', text)))
        text = static_cast<std::size_t>(zero - p);
    std::size_t inside = text < size - 1 ? text : size - 1;
    return std::memchr(p, '\r', inside) != nullptr || holds_keyword(p, text);
}

#if defined(__SSE2__)
inline __m128i load_16(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Bit i is set where place i of the 16 at `p` holds the keyword's first
// letter and the place 12 bytes on its last, or where it holds a carriage
// return. The bit 0x20 folds a letter and turns no other byte into `m` or
// `l`.
inline unsigned places_16(const char *p)
{
    const __m128i fold = _mm_set1_epi8(0x20);
    __m128i here = load_16(p);
    __m128i first = _mm_cmpeq_epi8(_mm_or_si128(here, fold), _mm_set1_epi8('m'));
    __m128i last = _mm_cmpeq_epi8(_mm_or_si128(load_16(p + 12), fold), _mm_set1_epi8('l'));
    __m128i found =
        _mm_or_si128(_mm_and_si128(first, last), _mm_cmpeq_epi8(here, _mm_set1_epi8('\r')));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}

// Bit i is set where place i of the 16 at `p` ends the text.
inline unsigned stops_16(const char *p)
{
    __m128i here = load_16(p);
    __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(';')),
                                 _mm_cmpeq_epi8(here, _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
}

// The places found at `p`: a carriage return, or a keyword indeed, where a
// word such as "mail" may only end a run of 13 bytes with an l. A keyword
// found holds no byte that ends the text, nor the line feed after it.
inline bool any_found(const char *p, unsigned bits)
{
    for (; bits != 0; bits &= bits - 1) {
        const char *at = p + __builtin_ctz(bits);
        if (*at == '\r' || keyword_at(at))
            return true;
    }
    return false;
}

// As needs_normalising_by_bytes decides it, 16 places at a time, up to the
// first that ends the text or the line's last byte, which is neither a
// carriage return inside nor the start of a keyword. The reader's slack
// covers the 27 bytes read past the line's end.
inline bool needs_normalising_by_16(const char *p, std::size_t size)
{
    static_assert(line_slack >= 16 + 12);
    if (size < 2)
        return false;
    for (std::size_t i = 0;; i += 16) {
        unsigned found = places_16(p + i);
        unsigned stops = stops_16(p + i);
        if (size - 1 - i < 16)
            stops |= 1u << (size - 1 - i);
        if (stops != 0)
            return any_found(p + i, found & ((stops & (0u - stops)) - 1));
        if (found != 0 && any_found(p + i, found))
            return true;
    }
}
#else
inline bool needs_normalising_by_16(const char *, std::size_t)
{
    return true;
}
#endif

inline bool needs_normalising(const char *p, std::size_t size)
{
    if constexpr (sixteen_at_once)
        return needs_normalising_by_16(p, size);
    else
        return needs_normalising_by_bytes(p, size);
}

} // namespace line_look

#endif
