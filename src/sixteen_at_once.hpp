// Whether the processor compares 16 bytes in one instruction (SSE2), with
// the intrinsics that do it: the one question of the processor that the
// fast forms of the line's reading ask. Where it does not (the 386 of DOS),
// their word and byte forms run.
#ifndef TALWICK_SIXTEEN_AT_ONCE_HPP
#define TALWICK_SIXTEEN_AT_ONCE_HPP

#if defined(__SSE2__)
#include <emmintrin.h>
constexpr bool sixteen_at_once = true;
#else
constexpr bool sixteen_at_once = false;
#endif

#endif
