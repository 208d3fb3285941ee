#include "out_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The edges of the room: a line that takes the buffer's last byte waits, one
// a byte longer goes after the buffer, and a text longer than the room left
// but not than the buffer is kept whole after it.
TEST(out_buffer, fills_to_its_last_byte)
{
    short_sink sink(SIZE_MAX);
    constexpr std::size_t capacity = 256;
    out_buffer out(sink, line_ends::crlf, false, capacity);
    ASSERT_EQ(out.capacity(), capacity);
    auto line = [&](std::size_t size, char c) {
        char *p = out.start_line(size);
        std::memset(p, c, size);
        out.finish_line(p + size);
        return std::string(size, c) + "\r\n";
    };
    std::string want(100, 'a');
    out.put(want);
    want += line(capacity - 100 - 2, 'b');
    EXPECT_EQ(sink.writes, 0) << "a line that fills the buffer waits";
    std::string full = want;
    want += line(0, 'c');
    EXPECT_EQ(sink.bytes, full) << "a line with no room goes after the buffer";
    // Room left for the text but for one byte only of its line end.
    EXPECT_TRUE(out.flush());
    out.put(std::string(100, 'e'));
    want += std::string(100, 'e');
    full = want;
    want += line(capacity - 100 - 1, 'f');
    EXPECT_EQ(sink.bytes, full) << "a line whose line end does not fit goes after the buffer";
    std::string longer(capacity - 1, 'd');
    out.put(longer);
    EXPECT_EQ(sink.writes, 4) << "a text with no room goes after the buffer";
    want += longer;
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.bytes, want);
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
