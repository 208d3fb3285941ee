#include "config_reader.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "messages.hpp"

static_assert(msg::number_in(msg::too_long_length) == line_limit);

namespace
{

// A build setting: small where memory is (DOS).
constexpr std::size_t read_size = TALWICK_READ_BLOCK;
constexpr char end_of_data = 26;

constexpr std::size_t data_size = reader_data_size;
constexpr std::size_t buffer_size = reader_buffer_size;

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

// Drops the spaces at the end; tabs stay.
std::size_t trim_line_end(const char *text, std::size_t length)
{
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

bool starts_with(const char *data, std::size_t size, std::string_view prefix)
{
    return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

} // namespace

// Untouched memory: the pages that a small configuration never reaches cost
// nothing.
config_reader::config_reader(byte_source &source)
    : source(source), buffer(static_cast<char *>(std::malloc(buffer_size))), begin(buffer),
      scanned(buffer), end(buffer)
{
    if (buffer == nullptr)
        fail(read_fault::io_error);
}

config_reader::~config_reader()
{
    std::free(buffer);
}

read_result config_reader::fail(read_fault why)
{
    phase = reading::stopped;
    // The quick way finds no line feed from here on.
    begin = scanned = end;
    fault.fault = why;
    fault.line = lines + 1;
    return read_result::failed;
}

// Moves the partial line to the front, then reads after it as much as fits,
// a block at most.
void config_reader::fill()
{
    if (begin != buffer) {
        std::size_t kept = static_cast<std::size_t>(end - begin);
        std::memmove(buffer, begin, kept);
        scanned = buffer + (scanned - begin);
        end = buffer + kept;
        begin = buffer;
    }
    std::size_t room = static_cast<std::size_t>(buffer + data_size - end);
    std::ptrdiff_t got = source.read(end, std::min(room, read_size));
    if (got < 0) {
        fail(read_fault::io_error);
        return;
    }
    std::size_t size = static_cast<std::size_t>(got);
    if (size == 0)
        data_over = true;
    else if (auto stop = std::memchr(end, end_of_data, size)) {
        size = static_cast<std::size_t>(static_cast<char *>(stop) - end);
        data_over = true;
    }
    end += size;
    // What follows the data is looked at 16 bytes at a time with the last
    // lines, and decides nothing; but a byte never written is one that a
    // memory checker rightly reports, so the slack holds zeros.
    std::memset(end, 0, 1 + line_slack);
}

// Editors on Windows may start the file with a mark of its encoding. UTF-8's
// is skipped; UTF-16 would read as no line at all, and is refused.
void config_reader::look_at_start()
{
    phase = reading::lines;
    std::size_t size = static_cast<std::size_t>(end - begin);
    if (starts_with(begin, size, "\xFF\xFE") || starts_with(begin, size, "\xFE\xFF"))
        fail(read_fault::utf16);
    else if (starts_with(begin, size, "\xEF\xBB\xBF"))
        begin = scanned = begin + 3;
}

// Past the line of nearly every call, which next() finds: the start of
// the file, reading, a line too long and the last line.
read_result config_reader::next_slowly(std::string_view &line)
{
    for (;;) {
        if (phase == reading::lines) {
            scanned = std::max(scanned, begin);
            if (auto lf = static_cast<char *>(
                    std::memchr(scanned, '\n', static_cast<std::size_t>(end - scanned)))) {
                if (static_cast<std::size_t>(lf - begin) + 1 > line_limit)
                    return fail(read_fault::line_too_long);
                line = hand_out(lf, lf + 1);
                return read_result::line;
            }
            scanned = end;
            if (static_cast<std::size_t>(end - begin) > line_limit)
                return fail(read_fault::line_too_long);
            if (data_over) {
                if (begin == end)
                    return read_result::end;
                // The last line may lack its line feed; it is given one, in
                // the byte kept for it.
                *end = '\n';
                line = hand_out(end, end);
                return read_result::line;
            }
        } else if (phase == reading::stopped) {
            return read_result::failed;
        } else if (end - begin >= 3 || data_over) {
            look_at_start();
            continue;
        }
        fill();
    }
}

// For the few lines that need it: what ended the line has been read, and a
// zero in its place lets one search find what ends the text, a comment, a
// zero byte or a carriage return.
std::string_view config_reader::normalise(std::string_view line)
{
    char *text = buffer + (line.data() - buffer);
    std::size_t length = line.size();
    text[length] = '\0';
    std::size_t size = std::strcspn(text, ";\r");
    // A carriage return before more text is dropped, and the text goes on.
    if (text[size] == '\r' && size + 1 < length)
        size = drop_returns(text, text_length(text, length));
    size = trim_line_end(text, size);
    text[size] = '\0';
    return std::string_view(text, size);
}
