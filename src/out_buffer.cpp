#include "out_buffer.hpp"

#include <charconv>

void out_buffer::put_padded(std::string_view text, std::size_t width)
{
    put(text);
    static constexpr char spaces[] = "                                ";
    for (std::size_t n = text.size(); n < width;) {
        std::size_t step = std::min(width - n, sizeof spaces - 1);
        put(std::string_view(spaces, step));
        n += step;
    }
}

void out_buffer::put_number(unsigned long value)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void out_buffer::put_long(std::string_view text)
{
    flush();
    if (text.size() <= capacity) {
        std::memcpy(data, text.data(), text.size());
        used = text.size();
        return;
    }
    if (!write_failed && !sink.write(text.data(), text.size()))
        write_failed = true;
}

bool out_buffer::flush()
{
    if (used > 0 && !write_failed && !sink.write(data, used))
        write_failed = true;
    used = 0;
    return !write_failed;
}
