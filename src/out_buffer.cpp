#include "out_buffer.hpp"

void out_buffer::put_long(std::string_view text)
{
    flush();
    if (text.size() <= buffer.size()) {
        std::memcpy(buffer.data(), text.data(), text.size());
        used = text.size();
        return;
    }
    if (!write_failed && !sink.write(text.data(), text.size()))
        write_failed = true;
}

bool out_buffer::flush()
{
    if (used > 0 && !write_failed && !sink.write(buffer.data(), used))
        write_failed = true;
    used = 0;
    return !write_failed;
}
