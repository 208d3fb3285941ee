// A buffered writer for the console and the node map: one large write to
// its sink when full, so that a line costs a few copies, not a call.
#ifndef TALWICK_OUT_BUFFER_HPP
#define TALWICK_OUT_BUFFER_HPP

#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "byte_stream.hpp"
#include "line_ends.hpp"

class out_buffer
{
  public:
    // Large writes cost far less per byte than small ones. A build setting:
    // small where memory is (DOS).
    static constexpr std::size_t default_capacity = TALWICK_WRITE_BLOCK;

    // The longest line composed in place, its line end included.
    static constexpr std::size_t longest_line = 192;

    // A console that is a terminal flushes at every line end, so that the
    // operator sees each line as it is made. The buffer is taken at once and
    // left untouched, so that a small run costs only the pages it fills.
    // Without the memory for it the buffer is a line long, and still works:
    // ready() says which.
    out_buffer(byte_sink &sink, line_ends ends, bool flush_lines = false,
               std::size_t capacity = default_capacity);
    ~out_buffer();
    out_buffer(const out_buffer &) = delete;
    out_buffer &operator=(const out_buffer &) = delete;

    bool ready() const { return buffer != spare; }

    // Text of any length. An empty view may hold no pointer at all, and
    // memcpy must not be given one.
    void put(std::string_view text)
    {
        if (text.empty())
            return;
        if (text.size() > static_cast<std::size_t>(line_room - cursor)) {
            put_long(text);
            return;
        }
        std::memcpy(cursor, text.data(), text.size());
        cursor += text.size();
    }
    void end_line() { finish_line(start_line(0)); }

    // A line composed in place, for the lines made once per site: room for
    // `size` bytes, to be written from the pointer returned; finish_line
    // takes the end of what was written and adds the line end. The room
    // for the longest line is always there: a line costs no look at the
    // room before it, only the one look after it that flushes.
    char *start_line([[maybe_unused]] std::size_t size)
    {
        assert(size + 2 <= longest_line);
        return cursor;
    }
    // The line end's two bytes are stored whether both count or one: a
    // store and an add, where a choice would cost a branch a line. The
    // buffer is handed on once what is left of it might not hold the
    // longest line, or at once where each line is to be seen as it ends.
    void finish_line(char *end)
    {
        std::memcpy(end, line_end, 2);
        cursor = end + line_end_size;
        if (cursor > flush_after)
            flush();
    }

    // Hands everything buffered to the sink; false once any write failed.
    // After a failure the buffer drops what it is given.
    bool flush();
    bool failed() const { return write_failed; }
    // Drops what is buffered and all that comes after: for a console that
    // turns out to be the map's own file, where any line would change the
    // earlier map.
    void drop()
    {
        cursor = buffer;
        write_failed = true;
    }

    // The buffer itself, for other uses once it is flushed.
    char *scratch() { return buffer; }
    std::size_t capacity() const { return static_cast<std::size_t>(limit - buffer); }

  private:
    void put_long(std::string_view text);

    byte_sink &sink;
    char line_end[2];
    std::size_t line_end_size;
    bool write_failed = false;
    char *buffer;
    // The end of what is buffered, and of the buffer. Every call leaves
    // `cursor` at `line_room` or before it, where the longest line still
    // fits; finish_line flushes past `flush_after`, which is `line_room`, or
    // the buffer's start where each line is flushed.
    char *cursor;
    char *limit;
    char *line_room;
    char *flush_after;
    char spare[longest_line];
};

// Helpers for composing a line in place; each returns the end of what it
// wrote.

inline char *copy_text(char *to, std::string_view text)
{
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

inline char *fill_spaces(char *to, std::size_t count)
{
    std::memset(to, ' ', count);
    return to + count;
}

// Room for the decimal digits of any value of the type.
template <typename Unsigned>
constexpr std::size_t max_digits = std::numeric_limits<Unsigned>::digits10 + 1;

// Writes at most max_digits<Unsigned> bytes.
template <typename Unsigned>
char *format_number(char *to, Unsigned value)
{
    // A type narrower than unsigned takes a slower path through to_chars.
    using wide = std::common_type_t<Unsigned, unsigned>;
    return std::to_chars(to, to + max_digits<Unsigned>, static_cast<wide>(value)).ptr;
}

#endif
