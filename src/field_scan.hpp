// The name and the address of a site line, and the spaces around them, read
// many bytes at once. Where the processor compares 16 bytes in one
// instruction, 16 at a time: an address then takes one look, and so do a
// name of fewer than 16 bytes and a run of fewer than 16 spaces, where a
// word or a byte at a time takes a loop and a branch per step. Elsewhere
// (the 386 of DOS) the name goes a machine word at a time, and the spaces
// and the address a byte at a time: the simple forms, which the tests run on
// every machine and hold the others to.
#ifndef TALWICK_FIELD_SCAN_HPP
#define TALWICK_FIELD_SCAN_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sixteen_at_once.hpp"

#include "config_reader.hpp"
#include "run_state.hpp"

// Its helpers have short, common names (word, digit): they stay out of the
// way of the files that include it.
namespace field_scan
{

// The value of a digit, or 10 or more for any other byte.
inline unsigned digit(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// One to four digits, the first not 0, and no digit after them: a number
// that prints as it is written. Returns where it ends, or nullptr. Each
// byte is looked at once, in turn, with no loop to count.
inline const char *common_number_end(const char *p)
{
    if (digit(p[0]) - 1 > 8)
        return nullptr;
    if (digit(p[1]) > 9)
        return p + 1;
    if (digit(p[2]) > 9)
        return p + 2;
    if (digit(p[3]) > 9)
        return p + 3;
    return digit(p[4]) > 9 ? p + 4 : nullptr;
}

// Nearly every address is written as 2:280/10 is: three numbers of one to
// four digits, no sign, no blank, no leading zero. Such an address is a
// full one and prints as it is written, so its text is copied whole, a
// fixed size, and its numbers need no value. Returns where it ends, or
// nullptr for any other, which goes the general way.
inline const char *common_address_end_by_bytes(const char *start, printed_address &printed)
{
    const char *p = common_number_end(start);
    if (p == nullptr || *p != ':')
        return nullptr;
    p = common_number_end(p + 1);
    if (p == nullptr || *p != '/')
        return nullptr;
    const char *node = p + 1;
    p = common_number_end(node);
    if (p == nullptr)
        return nullptr;
    static_assert(address_room <= line_slack && node_room <= line_slack);
    std::memcpy(printed.text, start, address_room);
    std::memcpy(printed.node, node, node_room);
    printed.length = static_cast<std::size_t>(p - start);
    printed.node_length = static_cast<std::size_t>(p - node);
    return p;
}

// Past what may stand between an address and its comment or its line's
// end: a point's number, a dot and digits, and spaces, a run of any of the
// three, as none of them is a keyword's letter or a carriage return. The
// line's end is none of them, and stops it.
inline bool point_or_space(char c)
{
    return c == ' ' || c == '.' || digit(c) <= 9;
}

// Spaces come most, and are passed over first, a compare each.
inline const char *skip_point_and_spaces_by_bytes(const char *p)
{
    for (;; ++p) {
        while (*p == ' ')
            ++p;
        if (!point_or_space(*p))
            return p;
    }
}

// The name is read a word at a time: the bytes of a word are looked at
// together, with arithmetic on the whole word, as a vector unit would. The
// word is a template so that the host's tests run the 32-bit form that the
// 386 of DOS runs, beside the 64-bit one.
template <typename word>
constexpr word ones = ~word(0) / 0xFF; // 0x0101...01

template <typename word>
word load_word(const char *p)
{
    word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether the `size` bytes of a folded name at `p`, of which six may be
// read, are `word`, of five or six letters ("local", "bounce"): two fixed
// loads, not a call. Names of five and six letters are common: where
// branches are guessed, the three tests are made as one, as whether the
// next name has the word's length is anybody's guess; the 386 of DOS
// guesses nothing, and stops at the first.
template <std::size_t n>
bool is_word(const char *p, std::size_t size, const char (&word)[n])
{
    static_assert(n == 6 || n == 7, "five or six letters and the zero after them");
    using tail = std::conditional_t<n == 6, std::uint8_t, std::uint16_t>;
    if constexpr (!sixteen_at_once)
        return size == n - 1 && load_word<std::uint32_t>(p) == load_word<std::uint32_t>(word) &&
               load_word<tail>(p + 4) == load_word<tail>(word + 4);
    bool length = size == n - 1;
    bool head = load_word<std::uint32_t>(p) == load_word<std::uint32_t>(word);
    bool rest = load_word<tail>(p + 4) == load_word<tail>(word + 4);
    return length & head & rest;
}

// The top bit of each byte of `w` that ends a name: one below 0x21, which
// borrows when 0x21 is taken from it, or a semicolon, which borrows when
// made 0 and 1 is taken from it. A byte with its own top bit set is none.
// Where a byte borrows, the bytes above it may be marked wrongly, but never
// the lowest one marked.
template <typename word>
word name_stops(word w)
{
    word borrows = (w - ones<word> * (' ' + 1)) | ((w ^ ones<word> * ';') - ones<word>);
    return borrows & ~w & ones<word> * 0x80;
}

// The word with the letters A to Z made lower case: a byte's top bit marks
// whether it is one, then becomes the bit that folds it.
template <typename word>
word fold_word(word w)
{
    word low7 = w & ones<word> * 0x7F;
    word from_a = low7 + ones<word> * (0x80 - 'A');
    word past_z = low7 + ones<word> * (0x80 - 'Z' - 1);
    word letters = from_a & ~past_z & ~w & ones<word> * 0x80;
    return w | letters >> 2;
}

// The 32-bit machines have no instruction for the wider count.
template <typename word>
unsigned lowest_byte(word marks)
{
    if constexpr (sizeof(word) <= sizeof(unsigned))
        return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(marks))) / 8;
    else
        return static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
}

// Copies the name at `p` to `to`, folded, and returns its size: up to the
// first byte that ends it, a space, a control byte or a semicolon; or
// name_room when none is found in that many bytes. Bytes of `to` past the
// name are left with whatever came after it. The reader's slack covers the
// bytes read past the line.
template <typename word>
std::size_t fold_name_by_words(char *to, const char *p)
{
    static_assert(name_room % sizeof(word) == 0);
    for (std::size_t i = 0; i < name_room; i += sizeof(word)) {
        word w = load_word<word>(p + i);
        word folded = fold_word(w);
        std::memcpy(to + i, &folded, sizeof folded);
        word stops = name_stops(w);
        if (stops != 0)
            return i + lowest_byte(stops);
    }
    return name_room;
}

// Past the spaces at `p`, a byte at a time. The line's end is no space,
// and stops it.
inline const char *skip_spaces_by_bytes(const char *p)
{
    while (*p == ' ')
        ++p;
    return p;
}

#if defined(__SSE2__)
inline __m128i load_16(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Bit i is set where byte i of the 16 was found.
inline unsigned bits_16(__m128i found)
{
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}

inline unsigned lowest_bit(unsigned bits)
{
    return static_cast<unsigned>(__builtin_ctz(bits));
}

// The bytes of `v` from `first` to the `count` after it, found in one add
// and one compare: the add moves that range alone onto the lowest signed
// values, where every other byte lands above them.
inline __m128i in_range_16(__m128i v, int first, int count)
{
    return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - first))),
                          _mm_set1_epi8(static_cast<char>(-128 + count)));
}

// As skip_spaces_by_bytes does it, 16 bytes a look: people put one to six
// spaces between fields, and a loop that stops after a count it cannot
// guess costs a wrong guess nearly every time. The reader's slack covers
// the 15 bytes read past the line's end.
inline const char *skip_spaces_by_16(const char *p)
{
    for (;;) {
        unsigned others = ~bits_16(_mm_cmpeq_epi8(load_16(p), _mm_set1_epi8(' '))) & 0xFFFF;
        if (others != 0)
            return p + lowest_bit(others);
        p += 16;
    }
}

// As fold_name_by_words does it. The unsigned minimum finds the bytes up to
// a space.
inline std::size_t fold_name_by_16(char *to, const char *p)
{
    static_assert(name_room % 16 == 0);
    const __m128i space = _mm_set1_epi8(' ');
    for (std::size_t i = 0; i < name_room; i += 16) {
        __m128i v = load_16(p + i);
        __m128i letters = in_range_16(v, 'A', 26);
        __m128i folded = _mm_or_si128(v, _mm_and_si128(letters, _mm_set1_epi8(0x20)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), folded);
        __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
        if (unsigned found = bits_16(stops))
            return i + lowest_bit(found);
    }
    return name_room;
}

// As common_address_end_by_bytes decides it, from the first three bytes of
// the 16 that are not digits, each found as the lowest bit left: a colon, a
// slash, and what ends the node, each one to four digits past the one
// before, and no zero where a number starts. The 16 hold the longest common
// address, 14 bytes, and the byte after it; the bits past the 16 count as
// no digit.
inline const char *common_address_end_by_16(const char *start, printed_address &printed)
{
    __m128i v = load_16(start);
    unsigned others = ~bits_16(in_range_16(v, '0', 10));
    unsigned colon = lowest_bit(others);
    unsigned net = lowest_bit(others >> (colon + 1));
    unsigned slash = colon + 1 + net;
    unsigned node = lowest_bit(others >> (slash + 1));
    // Each count below 1 wraps to a large number, as one above 4 is.
    if (((colon - 1) | (net - 1) | (node - 1)) > 3 || start[colon] != ':' || start[slash] != '/')
        return nullptr;
    if (start[0] == '0' || start[colon + 1] == '0' || start[slash + 1] == '0')
        return nullptr;
    unsigned end = slash + 1 + node;
    std::memcpy(printed.text, start, address_room);
    std::memcpy(printed.node, start + slash + 1, node_room);
    printed.length = end;
    printed.node_length = node;
    return start + end;
}

// As skip_point_and_spaces_by_bytes does it, 16 bytes a look, as skip_spaces_by_16
// does: whether a point or spaces come, and how many, is anybody's guess,
// and one look takes them all. The reader's slack covers the 15 bytes read
// past the line's end.
inline const char *skip_point_and_spaces_by_16(const char *p)
{
    for (;;) {
        __m128i v = load_16(p);
        __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('.'))),
                                     in_range_16(v, '0', 10));
        unsigned others = ~bits_16(found) & 0xFFFF;
        if (others != 0)
            return p + lowest_bit(others);
        p += 16;
    }
}
#else
inline const char *skip_point_and_spaces_by_16(const char *p)
{
    return p;
}

inline const char *skip_spaces_by_16(const char *p)
{
    return p;
}

inline std::size_t fold_name_by_16(char *, const char *)
{
    return 0;
}

inline const char *common_address_end_by_16(const char *, printed_address &)
{
    return nullptr;
}
#endif

inline const char *skip_spaces(const char *p)
{
    if constexpr (sixteen_at_once)
        return skip_spaces_by_16(p);
    else
        return skip_spaces_by_bytes(p);
}

inline std::size_t fold_name(char *to, const char *p)
{
    if constexpr (sixteen_at_once)
        return fold_name_by_16(to, p);
    else
        return fold_name_by_words<std::size_t>(to, p);
}

inline const char *skip_point_and_spaces(const char *p)
{
    if constexpr (sixteen_at_once)
        return skip_point_and_spaces_by_16(p);
    else
        return skip_point_and_spaces_by_bytes(p);
}

inline const char *common_address_end(const char *start, printed_address &printed)
{
    if constexpr (sixteen_at_once)
        return common_address_end_by_16(start, printed);
    else
        return common_address_end_by_bytes(start, printed);
}

} // namespace field_scan

#endif
