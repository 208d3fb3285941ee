/*
 * Sets up the buffer's bounds and passes its bytes to the sink. Text that does not fit flushes
 * first, which keeps the bytes in order, and is then buffered or, if too long, written directly.
 * One failed write sets `write_failed`, after which the sink is not called again.
 */
#include "out_buffer.hpp"

#include <algorithm>
#include <cstdlib>

out_buffer::out_buffer(byte_sink &sink, line_ends ends, bool flush_lines, std::size_t capacity)
    : sink(sink), line_end{'\r', '\n'}, line_end_size(2)
{
    if (ends == line_ends::lf) {
        line_end[0] = '\n';
        line_end_size = 1;
    }
    std::size_t size = std::max(capacity, longest_line);
    buffer = static_cast<char *>(std::malloc(size));
    if (buffer == nullptr) {
        buffer = spare;
        size = sizeof spare;
    }
    cursor = buffer;
    limit = buffer + size;
    // With `spare` this is the buffer's start, so put_long hands its text straight to the sink.
    line_room = limit - longest_line;
    flush_after = flush_lines ? buffer : line_room;
}

out_buffer::~out_buffer()
{
    if (buffer != spare)
        std::free(buffer);
}

void out_buffer::put_long(std::string_view text)
{
    flush();
    if (text.size() <= static_cast<std::size_t>(line_room - buffer)) {
        std::memcpy(buffer, text.data(), text.size());
        cursor = buffer + text.size();
        return;
    }
    if (!write_failed && !sink.write(text.data(), text.size()))
        write_failed = true;
}

bool out_buffer::flush()
{
    auto used = static_cast<std::size_t>(cursor - buffer);
    if (used > 0 && !write_failed && !sink.write(buffer, used))
        write_failed = true;
    cursor = buffer;
    return !write_failed;
}
