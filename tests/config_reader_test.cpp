/*
 * Runs config_reader over sources held in memory and checks the lines it hands out, their numbers
 * and how reading ends. Two tables, one of texts read to their end and one of texts that fail, go
 * through read_all, which normalises each line; other tests call next alone to see the raw lines.
 * Most texts are read several times in pieces of different sizes, because the result must not
 * depend on where a read stops. Small sources that fail or hand out chosen pieces reach states a
 * plain text can't, and line_feed_bits is also tested by itself.
 */
#include "config_reader.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "line_feed_bits.hpp"

namespace
{

// A text that reads to its end, with the normalised lines expected. An empty line is listed as "",
// while a text that yields no line at all has an empty list.
struct lines_case {
    const char *what;
    std::string config;
    std::vector<std::string> lines;
};

// What read_all saw: the lines, the result that ended the loop (never read_result::line), and the
// reader's failure at that moment.
struct reading {
    std::vector<std::string> lines;
    read_result last;
    read_failure failure;
};

// Every line the reader hands out, normalised, empty ones included, and how
// it stopped.
reading read_all(byte_source &source)
{
    // The check for ready is an EXPECT because gtest's ASSERT macros return without a value, which
    // a function that returns a reading can't do.
    config_reader reader(source);
    EXPECT_TRUE(reader.ready());
    reading got;
    std::string_view line;
    // The byte just past the view belongs to the contract: a line feed after next, even for a last
    // line that had none in the file, and a zero byte after normalise. The first check must come
    // before normalise, which changes what stands there. Each line is copied into got before next
    // is called again.
    while ((got.last = reader.next(line)) == read_result::line) {
        EXPECT_EQ(line.data()[line.size()], '\n') << "line " << reader.line_number();
        line = reader.normalise(line);
        EXPECT_EQ(line.data()[line.size()], '\0') << "line " << reader.line_number();
        got.lines.emplace_back(line);
    }
    got.failure = reader.failure();
    return got;
}

std::string repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// The length limit counts the line end: line_limit - 2 letters with CR LF, or line_limit - 1 with
// a line feed alone, just fit, and a last line without a line feed may fill line_limit itself.
// Byte 26 ends the data, so "one\ntw" before it gives two lines, but nothing between a line feed
// and byte 26 gives no further line. Texts with zero bytes carry an explicit length, or the string
// would end at the first of them.
const lines_case lines_cases[] = {
    {"empty file", "", {}},
    {"dos line ends", "site a 1:2/3\r\nb\r\n", {"site a 1:2/3", "b"}},
    {"unix line ends", "a\nb\n", {"a", "b"}},
    {"last line without line feed", "a\nb", {"a", "b"}},
    {"carriage return inside a line joins", "ab\rcd\r\r\n", {"abcd"}},
    {"byte 26 ends the data", "one\ntw\x1aignored\nmore\n", {"one", "tw"}},
    {"byte 26 alone", "\x1a", {}},
    {"byte 26 right after a line", "one\r\n\x1a\r\n", {"one"}},
    {"comment line", "; all comment\n", {""}},
    {"comment after a site", "site a 1:1/1  ; note\n", {"site a 1:1/1"}},
    {"carriage return before a comment", "a\r;b\r\n", {"a"}},
    {"carriage return ends the data", "a\nb\r", {"a", "b"}},
    {"carriage return before a zero byte", std::string("a\r\0b\r\n", 6), {"a"}},
    {"zero byte before a carriage return", std::string("a\0\rb\r\n", 6), {"a"}},
    {"comment holds carriage returns and byte 0", "a;\r\0\rb\n", {"a"}},
    {"spaces only", "   \n", {""}},
    {"trailing tab stays", "a\t\n", {"a\t"}},
    {"spaces before the carriage return", "a  \r\n", {"a"}},
    {"carriage return between spaces", "a \r \n", {"a"}},
    {"leading spaces stay", "  Site\n", {"  Site"}},
    {"zero byte ends the text", std::string("ab\0cd;\nx\n", 9), {"ab", "x"}},
    {"letters keep their case", "SiTe \xC4Z[@]\n", {"SiTe \xC4Z[@]"}},
    {"long line is one line", repeat('X', 300) + "\n", {repeat('X', 300)}},
    {"tail of a long comment is no directive",
     "; " + repeat('x', 300) + " site a 1:1/1 mapstylelocal @x\n",
     {""}},
    {"line longer than a read", repeat('a', 30000) + "\nnext", {repeat('a', 30000), "next"}},
    {"longest line with cr lf",
     repeat('a', line_limit - 2) + "\r\n",
     {repeat('a', line_limit - 2)}},
    {"longest line with lf",
     repeat('a', line_limit - 1) + "\nb",
     {repeat('a', line_limit - 1), "b"}},
    {"longest last line", "a\n" + repeat('a', line_limit), {"a", repeat('a', line_limit)}},
    {"what follows byte 26 may be any length", "a\x1a" + repeat('a', 2 * line_limit), {"a"}},
    {"utf-8 byte order mark skipped", "\xEF\xBB\xBFSite a 1:1/1\r\n", {"Site a 1:1/1"}},
    {"byte order mark alone", "\xEF\xBB\xBF", {}},
    {"byte order mark only at the start", "a\n\xEF\xBB\xBF\xFF\xFE", {"a", "\xEF\xBB\xBF\xFF\xFE"}},
    {"part of a byte order mark stays", "\xEF\xBB", {"\xEF\xBB"}},
    {"one byte of utf-16 mark", "\xFF\n", {"\xFF"}},
};

class read_lines : public testing::TestWithParam<lines_case>
{
};

TEST_P(read_lines, whole_and_in_pieces)
{
    const lines_case &c = GetParam();
    // Pieces of one byte part every CR LF and the three bytes of a byte order mark; pieces of 7
    // shift the cuts along the text; the last size is meant to leave small texts whole.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(1) << 20}) {
        memory_source source(c.config, piece);
        reading got = read_all(source);
        EXPECT_EQ(got.lines, c.lines) << "in pieces of " << piece;
        EXPECT_EQ(got.last, read_result::end) << "in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(config_reader, read_lines, testing::ValuesIn(lines_cases),
                         case_name<lines_case>);

// A text that ends in a failure. The line at fault is not among the lines delivered, and its
// number counts from 1.
struct fault_case {
    const char *what;
    std::string config;
    std::vector<std::string> lines; // delivered before the fault
    read_fault fault;
    unsigned long line;
};

const fault_case fault_cases[] = {
    {"line one byte too long with cr lf",
     repeat('a', line_limit - 1) + "\r\n",
     {},
     read_fault::line_too_long,
     1},
    {"line one byte too long with lf",
     "a\n\n" + repeat('a', line_limit) + "\nb\n",
     {"a", ""},
     read_fault::line_too_long,
     3},
    {"last line one byte too long",
     "a\n" + repeat('a', line_limit + 1),
     {"a"},
     read_fault::line_too_long,
     2},
    {"carriage returns count",
     "a" + repeat('\r', line_limit - 1) + "\n",
     {},
     read_fault::line_too_long,
     1},
    {"a comment counts",
     "site a 1:1/1 ;" + repeat(' ', line_limit) + "\n",
     {},
     read_fault::line_too_long,
     1},
    {"no line feed at all", repeat('\0', 5 * line_limit), {}, read_fault::line_too_long, 1},
    {"utf-16 little-endian",
     std::string("\xFF\xFEs\0i\0t\0e\0\r\0\n\0", 14),
     {},
     read_fault::utf16,
     1},
    {"utf-16 big-endian",
     std::string("\xFE\xFF\0s\0i\0t\0e\0\r\0\n", 14),
     {},
     read_fault::utf16,
     1},
    {"utf-16 mark alone", "\xFF\xFE", {}, read_fault::utf16, 1},
};

class read_faults : public testing::TestWithParam<fault_case>
{
};

TEST_P(read_faults, name_the_line)
{
    const fault_case &c = GetParam();
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(1) << 20}) {
        memory_source source(c.config, piece);
        reading got = read_all(source);
        // The lines before the fault must still arrive, whichever read brings the fault to light.
        EXPECT_EQ(got.lines, c.lines) << "in pieces of " << piece;
        EXPECT_EQ(got.last, read_result::failed) << "in pieces of " << piece;
        EXPECT_EQ(got.failure.fault, c.fault) << "in pieces of " << piece;
        EXPECT_EQ(got.failure.line, c.line) << "in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(config_reader, read_faults, testing::ValuesIn(fault_cases),
                         case_name<fault_case>);

// Before it is normalised, a line is every byte up to its line feed.
TEST(config_reader, hands_out_lines_as_they_are)
{
    // The length 24 is counted by hand because of the zero byte: 3 for the mark, 10 for the first
    // line with CR LF, 2 for the second, 5 for the third, 1 for the empty one and 3 for "end".
    // Only the mark is missing from what next hands out; the carriage returns, the comment and the
    // zero byte are still there.
    const std::string config("\xEF\xBB\xBFSite a;x\r\n\r\n\0b\r \n\nend", 24);
    for (std::size_t piece : {std::size_t(1), std::size_t(1) << 20}) {
        memory_source source(config, piece);
        config_reader reader(source);
        std::string_view line;
        std::vector<std::string> lines;
        while (reader.next(line) == read_result::line)
            lines.emplace_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"Site a;x\r", "\r", std::string("\0b\r ", 4), "",
                                                   "end"}))
            << "in pieces of " << piece;
    }
}

TEST(config_reader, counts_physical_lines)
{
    memory_source source("a\n\n;c\r\nd");
    config_reader reader(source);
    std::string_view line;
    std::vector<unsigned long> numbers;
    while (reader.next(line) == read_result::line)
        numbers.push_back(reader.line_number());
    EXPECT_EQ(numbers, (std::vector<unsigned long>{1, 2, 3, 4}));
}

// Delivers its bytes, then fails.
struct failing_source final : byte_source {
    // Holds a view, not a copy, so the text must outlive the source; the test passes a literal.
    explicit failing_source(std::string_view bytes) : bytes(bytes) {}
    std::ptrdiff_t read(char *data, std::size_t size) override
    {
        // Once the bytes are used up, every further read fails again, with -1 rather than the 0
        // that would mean the end.
        if (bytes.empty())
            return -1;
        std::size_t n = std::min(size, bytes.size());
        bytes.copy(data, n);
        bytes.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    }
    std::string_view bytes;
};

TEST(config_reader, read_error_drops_the_partial_line_and_ends)
{
    failing_source source("a\r\npartial");
    config_reader reader(source);
    std::string_view line;
    ASSERT_EQ(reader.next(line), read_result::line);
    EXPECT_EQ(reader.normalise(line), "a");
    EXPECT_EQ(reader.next(line), read_result::failed);
    EXPECT_EQ(reader.next(line), read_result::failed);
    EXPECT_EQ(reader.failure().fault, read_fault::io_error);
    EXPECT_EQ(reader.failure().line, 2u);
}

// Lines of every length from 0 to 200 bytes, with line feeds in every
// place of the 64 bytes looked at together, and across the blocks read: the
// reader hands out what a search for each line feed in turn finds.
TEST(config_reader, splits_lines_of_any_length_as_a_search_does)
{
    // A fixed seed gives the same text on each run.
    std::mt19937 random(26);
    // No line feed here, as the loop adds one per line, and no byte 26, which would end the data
    // early. Bytes 0xEF and 0xFE are absent too, so the text can't begin with a byte order mark.
    // '\x8a' is a line feed with its top bit set and '\x0b' the value next to it, both easy to
    // mistake for one.
    const char bytes[] = {'a', '\r', ' ', ';', '\0', '\x8a', '\x0b', '\xff', '\xed', 'n'};
    std::string config;
    while (config.size() < 300000) {
        std::size_t length = random() % 201;
        for (std::size_t i = 0; i < length; ++i)
            config += random() % 300 == 0 ? "mM"[random() % 2] : bytes[random() % sizeof bytes];
        config += '\n';
    }
    std::vector<std::string> want;
    // The plain search that the reader must match. Every line ends in a line feed, so nothing is
    // left over after the last one found.
    for (std::size_t at = 0, lf; (lf = config.find('\n', at)) != std::string::npos; at = lf + 1)
        want.emplace_back(config, at, lf - at);
    // 61 has no factor in common with 64, so the ends of the pieces pass through every offset
    // within 64 bytes.
    for (std::size_t piece : {std::size_t(1), std::size_t(61), std::size_t(1) << 20}) {
        memory_source source(config, piece);
        config_reader reader(source);
        std::string_view line;
        std::vector<std::string> got;
        while (reader.next(line) == read_result::line)
            got.emplace_back(line);
        // Compared with == inside EXPECT_TRUE so that a failure prints two counts and not
        // thousands of lines.
        EXPECT_TRUE(got == want) << "in pieces of " << piece << ": " << got.size() << " lines of "
                                 << want.size();
    }
}

// Hands out its pieces one a read, whatever the room.
struct pieces_source final : byte_source {
    explicit pieces_source(std::vector<std::string> pieces) : pieces(std::move(pieces)) {}
    std::ptrdiff_t read(char *data, std::size_t size) override
    {
        // Zero tells the reader that the data has ended. An empty piece would say the same too
        // early, so pieces must hold at least one byte.
        if (next == pieces.size())
            return 0;
        const std::string &piece = pieces[next++];
        EXPECT_LE(piece.size(), size);
        std::memcpy(data, piece.data(), piece.size());
        return static_cast<std::ptrdiff_t>(piece.size());
    }
    std::vector<std::string> pieces;
    std::size_t next = 0;
};

// A short read after a long one lands where the long one's line feeds were:
// the look at the 64 bytes from a line's start finds none of those past the
// end of what was read, but the line's own end when it comes.
TEST(config_reader, finds_no_line_feed_left_by_an_earlier_read)
{
    // 200 bytes with a line feed at every odd offset. The next read brings only "b\nxy", so a line
    // feed left from the first could cut "xy" off before "z\n" completes it as "xyz".
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "a\n";
    pieces_source source({many, "b\nxy", "z\n"});
    config_reader reader(source);
    std::string_view line;
    std::vector<std::string> got;
    while (reader.next(line) == read_result::line)
        got.emplace_back(line);
    std::vector<std::string> want(100, "a");
    want.insert(want.end(), {"b", "xyz"});
    EXPECT_TRUE(got == want) << got.size() << " lines, the last beginning "
                             << testing::PrintToString(got.empty() ? "" : got.back().substr(0, 20));
}

// Where 64 bytes are looked at together, the bits are the line feeds that a
// look at each byte finds, and only they: not a byte that differs from one
// in its top bit alone.
TEST(line_feeds, are_the_bytes_that_are_line_feeds)
{
    // The skip returns from the test, but the code below is compiled on every processor, so
    // line_feed_bits must be declared there too.
    if constexpr (!sixteen_at_once)
        GTEST_SKIP() << "this processor looks for each line feed in turn";
    std::mt19937 random(10);
    // Near misses of the line feed, 0x0a: 0x8a and 'J' (0x4a) differ from it in one bit, 0x09 and
    // 0x0b by one in value.
    const char bytes[] = {'\n', '\r', '\0', '\x8a', '\x0b', '\x09', 'J', '\xff'};
    char block[64];
    for (int round = 0; round < 5000; ++round) {
        std::uint64_t want = 0;
        for (int i = 0; i < 64; ++i) {
            // Now and then one line feed alone, in each place in turn.
            block[i] = round < 64 ? (i == round ? '\n' : 'a') : bytes[random() % sizeof bytes];
            // Bit i stands for byte i: in round 5 only block[5] is a line feed and want is 32. The
            // one is widened first, as a shift by up to 63 doesn't fit an int.
            if (block[i] == '\n')
                want |= std::uint64_t(1) << i;
        }
        ASSERT_EQ(line_feed_bits(block), want) << "round " << round;
    }
}

// A caller may ask again after the end and gets the same answer; reaching the end leaves the
// failure at none.
TEST(config_reader, end_is_reported_again)
{
    memory_source source("a\n");
    config_reader reader(source);
    std::string_view line;
    ASSERT_EQ(reader.next(line), read_result::line);
    EXPECT_EQ(reader.next(line), read_result::end);
    EXPECT_EQ(reader.next(line), read_result::end);
    EXPECT_EQ(reader.failure().fault, read_fault::none);
}

} // namespace
