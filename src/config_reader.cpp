#include "config_reader.hpp"

#include <cstdlib>
#include <cstring>

namespace
{

// A build setting: small where memory is (DOS).
constexpr std::size_t read_size = TALWICK_READ_BLOCK;
constexpr char end_of_data = 26;

// Letters are folded a block at a time, as it is read: a plain loop over
// many bytes, which compilers turn into wide steps.
void fold_case(char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
    }
}

// The text ends at a comment or a zero byte.
std::size_t text_length(const char *text, std::size_t length)
{
    if (auto semicolon = static_cast<const char *>(std::memchr(text, ';', length)))
        length = static_cast<std::size_t>(semicolon - text);
    if (auto zero = static_cast<const char *>(std::memchr(text, '\0', length)))
        length = static_cast<std::size_t>(zero - text);
    return length;
}

// Drops the carriage returns; returns the new length.
std::size_t drop_returns(char *text, std::size_t length)
{
    auto cr = static_cast<char *>(std::memchr(text, '\r', length));
    if (cr == nullptr)
        return length;
    char *out = cr;
    for (const char *in = cr + 1; in < text + length; ++in)
        if (*in != '\r')
            *out++ = *in;
    return static_cast<std::size_t>(out - text);
}

} // namespace

line_reader::line_reader(byte_source &source)
    : source(source), line_buffer(static_cast<char *>(std::malloc(read_size))), capacity(read_size)
{
    // No memory for even one block: nothing can be read.
    if (line_buffer == nullptr) {
        capacity = 0;
        read_failed = true;
    }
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
    fold_case(line_buffer + end, size);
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
    // What ended the line has been read: a zero in its place lets one search
    // find what ends the text, a comment, a zero byte or a carriage return.
    text[length] = '\0';
    std::size_t size = std::strcspn(text, ";\r");
    // A carriage return before more text is dropped, and the text goes on.
    if (text[size] == '\r' && size + 1 < length)
        size = drop_returns(text, text_length(text, length));
    std::string_view line = trim_line_end(std::string_view(text, size));
    text[line.size()] = '\0';
    return line;
}

std::string_view trim_line_end(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}
