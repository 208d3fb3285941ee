#include "config_reader.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "messages.hpp"

static_assert(msg::number_in(msg::too_long_length) == line_limit);

namespace
{

char lower(unsigned char c)
{
    return static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
}

// A build setting: small where memory is (DOS).
constexpr std::size_t read_size = TALWICK_READ_BLOCK;
constexpr char end_of_data = 26;

// Holds a read block, or a partial line of up to line_limit bytes and at
// least one byte read after it, which tells whether the line goes on; and
// the zero after the last line. Where lines are short, as they are, nearly
// every read is a whole block. The larger of the two, not their sum, as the
// one segment of DOS has no room for more. The slack past it is never
// filled: fixed-size copies out of a line may read into it.
constexpr std::size_t data_size = std::max(read_size, line_limit + 1);
constexpr std::size_t buffer_size = data_size + 1 + line_slack;

// Letters are folded a block at a time, as it is read. The same pass tells
// whether the block holds what only the general path handles: a zero byte,
// or a carriage return that does not end a line. The last byte's follower
// is not read yet, so a carriage return there counts. A plain loop without
// a branch, which compilers turn into wide steps.
bool fold_case(char *text, std::size_t length)
{
    unsigned char odd = 0;
    std::size_t i = 0;
    for (; i + 1 < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        auto next = static_cast<unsigned char>(text[i + 1]);
        odd |= (c == 0) | ((c == '\r') & (next != '\n'));
        text[i] = lower(c);
    }
    auto last = static_cast<unsigned char>(text[i]);
    text[i] = lower(last);
    return odd != 0 || last == 0 || last == '\r';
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
config_reader::config_reader(byte_source &source, char marker, bool general_only)
    : source(source), buffer(static_cast<char *>(std::malloc(buffer_size))), begin(buffer),
      scanned(buffer), end(buffer), plain_from(buffer), marker_at(buffer), marker(marker),
      general_only(general_only)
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
        plain_from = plain_from > begin ? buffer + (plain_from - begin) : buffer;
        end = buffer + kept;
        begin = buffer;
    }
    std::size_t room = static_cast<std::size_t>(buffer + data_size - end);
    marker_known = false;
    std::ptrdiff_t got = source.read(end, std::min(room, read_size));
    if (got < 0) {
        fail(read_fault::io_error);
        return;
    }
    if (got == 0) {
        data_over = true;
        return;
    }
    std::size_t size = static_cast<std::size_t>(got);
    if (auto stop = std::memchr(end, end_of_data, size)) {
        size = static_cast<std::size_t>(static_cast<char *>(stop) - end);
        data_over = true;
    }
    if (size > 0 && (fold_case(end, size) || general_only))
        plain_from = end + size;
    end += size;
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

read_result config_reader::next(std::string_view &line)
{
    for (;;) {
        if (phase == reading::lines) {
            if (auto lf = static_cast<char *>(
                    std::memchr(scanned, '\n', static_cast<std::size_t>(end - scanned)))) {
                if (static_cast<std::size_t>(lf - begin) + 1 > line_limit)
                    return fail(read_fault::line_too_long);
                line = begin >= plain_from ? take_plain(lf) : take(lf, 1);
                return read_result::line;
            }
            scanned = end;
            if (static_cast<std::size_t>(end - begin) > line_limit)
                return fail(read_fault::line_too_long);
            if (data_over) {
                if (begin == end)
                    return read_result::end;
                // The last line may lack its line feed.
                line = take(end, 0);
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

// The common line, from a block with no zero byte and no carriage return
// but before a line feed: only a comment and the spaces before it go. What
// ended the text stays after it, unchanged: a byte written there now would
// hold up the reads of the fields that follow at once.
std::string_view config_reader::take_plain(char *lf)
{
    char *text = begin;
    std::size_t size = static_cast<std::size_t>(lf - text);
    begin = scanned = lf + 1;
    ++lines;
    // Most lines lack the marker: the next one is looked for once, not once
    // a line.
    if (!marker_known || marker_at < text) {
        auto at =
            static_cast<char *>(std::memchr(text, marker, static_cast<std::size_t>(end - text)));
        marker_at = at != nullptr ? at : end;
        marker_known = true;
    }
    line_marked = marker_at < lf;
    if (size > 0 && text[size - 1] == '\r')
        --size;
    if (auto semicolon = static_cast<char *>(std::memchr(text, ';', size)))
        size = static_cast<std::size_t>(semicolon - text);
    return std::string_view(text, trim_line_end(text, size));
}

// The general path, for any line: hands out the bytes up to `stop` as a
// line and steps over the `ending` bytes that closed it.
std::string_view config_reader::take(char *stop, std::size_t ending)
{
    char *text = begin;
    std::size_t length = static_cast<std::size_t>(stop - begin);
    begin = scanned = stop + ending;
    ++lines;
    line_marked = true;
    // What ended the line has been read: a zero in its place lets one search
    // find what ends the text, a comment, a zero byte or a carriage return.
    text[length] = '\0';
    std::size_t size = std::strcspn(text, ";\r");
    // A carriage return before more text is dropped, and the text goes on.
    if (text[size] == '\r' && size + 1 < length)
        size = drop_returns(text, text_length(text, length));
    size = trim_line_end(text, size);
    text[size] = '\0';
    return std::string_view(text, size);
}
