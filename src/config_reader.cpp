#include "config_reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

constexpr std::size_t read_size = 128 * 1024;
constexpr char end_of_data = 26;

// Keeps what ends the line's text, a comment or a zero byte, and drops the
// carriage returns before it; returns the new length.
std::size_t strip(char *text, std::size_t length)
{
    if (auto semicolon = static_cast<char *>(std::memchr(text, ';', length)))
        length = static_cast<std::size_t>(semicolon - text);
    if (auto zero = static_cast<char *>(std::memchr(text, '\0', length)))
        length = static_cast<std::size_t>(zero - text);
    auto cr = static_cast<char *>(std::memchr(text, '\r', length));
    if (cr == nullptr)
        return length;
    char *out = cr;
    for (const char *in = cr + 1; in < text + length; ++in)
        if (*in != '\r')
            *out++ = *in;
    return static_cast<std::size_t>(out - text);
}

// Eight bytes at a time, as most lines are short: the test for 'A' to 'Z'
// is made on the low seven bits of every byte at once, so that no byte
// carries into the next, and bytes of 128 and above are left out.
std::uint64_t fold_eight(std::uint64_t bytes)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x80 * ones;
    std::uint64_t low_bits = bytes & ~high_bits;
    std::uint64_t from_a = low_bits + (0x80 - 'A') * ones;     // high bit set from 'A' on
    std::uint64_t past_z = low_bits + (0x80 - 'Z' - 1) * ones; // high bit set past 'Z'
    std::uint64_t upper = from_a & ~past_z & ~bytes & high_bits;
    return bytes | upper >> 2; // 0x80 >> 2 is the case bit, 0x20
}

std::uint64_t load_eight(const char *text)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, text, 8);
    return bytes;
}

void store_eight(char *text, std::uint64_t bytes)
{
    std::memcpy(text, &bytes, 8);
}

void fold_case(char *text, std::size_t length)
{
    if (length < 8) {
        for (std::size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(text[i] - 'A') < 26)
                text[i] = static_cast<char>(text[i] + ('a' - 'A'));
        return;
    }
    // The last eight bytes may overlap the eight before them: folding twice
    // changes nothing. They are loaded first, as a load that overlaps a store
    // just made waits for it.
    std::uint64_t last = load_eight(text + length - 8);
    for (std::size_t i = 0; i + 8 < length; i += 8)
        store_eight(text + i, fold_eight(load_eight(text + i)));
    store_eight(text + length - 8, fold_eight(last));
}

std::string_view normalise(char *text, std::size_t length)
{
    std::string_view line = trim_line_end(std::string_view(text, strip(text, length)));
    fold_case(text, line.size());
    return line;
}

} // namespace

line_reader::line_reader(byte_source &source)
    : source(source), line_buffer(static_cast<char *>(std::malloc(read_size))), capacity(read_size)
{
    if (line_buffer == nullptr)
        throw std::bad_alloc();
}

line_reader::~line_reader()
{
    std::free(line_buffer);
}

// Makes room after the data, then reads into it. The buffer grows only when a
// single line fills it; realloc lets a large block grow in place.
void line_reader::fill()
{
    if (begin > 0) {
        std::memmove(line_buffer, line_buffer + begin, end - begin);
        end -= begin;
        scanned -= begin;
        begin = 0;
    }
    if (capacity - end < read_size) {
        std::size_t grown = capacity * 2;
        auto bigger = static_cast<char *>(std::realloc(line_buffer, grown));
        // A line too long to hold in memory cannot be read.
        if (bigger == nullptr) {
            read_failed = true;
            return;
        }
        line_buffer = bigger;
        capacity = grown;
    }
    // One byte stays free for the zero after the last line.
    std::ptrdiff_t got = source.read(line_buffer + end, capacity - end - 1);
    if (got < 0) {
        read_failed = true;
        return;
    }
    if (got == 0) {
        data_over = true;
        return;
    }
    std::size_t size = static_cast<std::size_t>(got);
    if (auto stop = std::memchr(line_buffer + end, end_of_data, size)) {
        size = static_cast<std::size_t>(static_cast<char *>(stop) - (line_buffer + end));
        data_over = true;
    }
    end += size;
}

read_result read_config_line(line_reader &reader, std::string_view &line)
{
    for (;;) {
        if (reader.read_failed)
            return read_result::error;
        const char *from = reader.line_buffer + reader.scanned;
        if (auto lf = std::memchr(from, '\n', reader.end - reader.scanned)) {
            line = reader.take(static_cast<std::size_t>(static_cast<const char *>(lf) - from) +
                                   reader.scanned - reader.begin,
                               1);
            return read_result::line;
        }
        reader.scanned = reader.end;
        if (reader.data_over) {
            if (reader.begin == reader.end)
                return read_result::end;
            // The last line may lack its line feed.
            line = reader.take(reader.end - reader.begin, 0);
            return read_result::line;
        }
        reader.fill();
    }
}

// Hands out the next `length` bytes as a line and steps over the `ending`
// bytes that closed it.
std::string_view line_reader::take(std::size_t length, std::size_t ending)
{
    char *text = line_buffer + begin;
    begin = scanned = begin + length + ending;
    ++line_number;
    std::string_view line = normalise(text, length);
    // What it ended in has been read: its place takes the terminator.
    text[line.size()] = '\0';
    return line;
}

std::string_view trim_line_end(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}
