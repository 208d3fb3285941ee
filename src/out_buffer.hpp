// A buffered writer for the console and the node map: one large write to
// its sink when full, so that a line costs a few copies, not a call.
#ifndef TALWICK_OUT_BUFFER_HPP
#define TALWICK_OUT_BUFFER_HPP

#include <cstddef>
#include <cstring>
#include <string_view>

#include "byte_stream.hpp"

class out_buffer
{
  public:
    // A console that is a terminal flushes at every line end, so that the
    // operator sees each line as it is made.
    out_buffer(byte_sink &sink, std::string_view line_end, bool flush_lines = false)
        : sink(sink), line_end(line_end), flush_lines(flush_lines)
    {
    }
    out_buffer(const out_buffer &) = delete;
    out_buffer &operator=(const out_buffer &) = delete;

    void put(std::string_view text)
    {
        if (text.size() > sizeof data - used) {
            put_long(text);
            return;
        }
        std::memcpy(data + used, text.data(), text.size());
        used += text.size();
    }
    void put(char c) { put(std::string_view(&c, 1)); }
    // Left-aligned in a field of `width`; a longer text is put whole.
    void put_padded(std::string_view text, std::size_t width);
    void put_number(unsigned long value);
    void end_line()
    {
        put(line_end);
        if (flush_lines)
            flush();
    }

    // Hands everything buffered to the sink; false once any write failed.
    // After a failure the buffer drops what it is given.
    bool flush();
    bool failed() const { return write_failed; }

  private:
    void put_long(std::string_view text);

    static constexpr std::size_t capacity = 64 * 1024;
    byte_sink &sink;
    std::string_view line_end;
    bool flush_lines;
    bool write_failed = false;
    std::size_t used = 0;
    char data[capacity];
};

#endif
