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
    // The text and the block, then writes of more than all but the room of
    // the longest line, then the rest.
    EXPECT_LE(sink.writes, 3 + lines.size() / (capacity - out_buffer::longest_line + 1))
        << "writes in large blocks";
}

// The edges of the room: room for the longest line is kept after every
// call. A line may end at the buffer's last byte, and then goes at once; one
// that leaves room for the longest line waits; a text that would leave less
// goes after what is buffered, and straight to the sink where it does not
// fit the buffer with that room either.
TEST(out_buffer, keeps_room_for_the_longest_line)
{
    short_sink sink(SIZE_MAX);
    constexpr std::size_t capacity = 256;
    constexpr std::size_t room = capacity - out_buffer::longest_line;
    out_buffer out(sink, line_ends::crlf, false, capacity);
    ASSERT_EQ(out.capacity(), capacity);
    auto line = [&](std::size_t size, char c) {
        char *p = out.start_line(size);
        std::memset(p, c, size);
        out.finish_line(p + size);
        return std::string(size, c) + "\r\n";
    };
    std::string want(room, 'a');
    out.put(want);
    EXPECT_EQ(sink.writes, 0) << "a text that leaves room for the longest line waits";
    want += line(out.longest_line - 2, 'b');
    EXPECT_EQ(sink.bytes, want) << "a line to the buffer's last byte goes at once";
    want += std::string(room + 1, 'c');
    out.put(std::string(room + 1, 'c'));
    EXPECT_EQ(sink.bytes, want) << "a text longer than the room goes to the sink at once";
    EXPECT_EQ(sink.writes, 2);
    out.put(std::string(room - 2, 'd'));
    std::string held = std::string(room - 2, 'd') + line(0, 'e');
    EXPECT_EQ(sink.writes, 2) << "a line that ends where the room does waits";
    out.put("f");
    want += held;
    EXPECT_EQ(sink.bytes, want) << "a text with no room goes after the buffer";
    out.put(std::string(room - 1, 'g'));
    EXPECT_EQ(sink.writes, 3) << "a text that fits after the buffer is kept";
    want += "f" + std::string(room - 1, 'g');
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.bytes, want);
    EXPECT_EQ(sink.writes, 4);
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
