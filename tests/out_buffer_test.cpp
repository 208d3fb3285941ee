#include "out_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{

// Takes `room` bytes, then refuses.
struct short_sink final : byte_sink {
    explicit short_sink(std::size_t room) : room(room) {}
    bool write(const char *data, std::size_t size) override
    {
        ++writes;
        std::size_t n = std::min(size, room);
        bytes.append(data, n);
        room -= n;
        return n == size;
    }
    std::size_t room;
    std::string bytes;
    int writes = 0;
};

TEST(out_buffer, keeps_order_across_large_texts)
{
    short_sink sink(SIZE_MAX);
    constexpr std::size_t capacity = 4096;
    out_buffer out(sink, line_ends::crlf, false, capacity);
    std::string block(100000, 'b'), lines;
    out.put("a");
    out.put(block);
    for (unsigned long n = 0; n < 20000; ++n) {
        char *p = out.start_line(max_digits<unsigned long> + 1);
        p = format_number(p, n * 214748364ul);
        *p++ = ';';
        out.finish_line(p);
        lines += std::to_string(n * 214748364ul) + ";\r\n";
    }
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.bytes, "a" + block + lines);
    EXPECT_LE(sink.writes, 2 + lines.size() / (capacity - max_digits<unsigned long> - 3) + 1)
        << "writes in large blocks";
}

TEST(out_buffer, write_failure_sticks)
{
    short_sink sink(3);
    out_buffer out(sink, line_ends::lf);
    out.put("abcdef");
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.failed());
    out.put("more");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(sink.bytes, "abc");
    EXPECT_EQ(sink.writes, 1) << "no write after a failure";
}

TEST(out_buffer, terminal_sees_each_line)
{
    short_sink sink(SIZE_MAX);
    out_buffer out(sink, line_ends::lf, true);
    out.put("one");
    EXPECT_EQ(sink.bytes, "");
    out.end_line();
    EXPECT_EQ(sink.bytes, "one\n");
    out.finish_line(copy_text(out.start_line(3), "two"));
    EXPECT_EQ(sink.bytes, "one\ntwo\n");
}

} // namespace
