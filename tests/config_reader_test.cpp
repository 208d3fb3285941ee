#include "config_reader.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

#include <string>
#include <vector>

namespace
{

struct lines_case {
    const char *what;
    std::string config;
    std::vector<std::string> lines;
};

// Every line the reader hands out, empty ones included.
std::vector<std::string> read_all(byte_source &source)
{
    line_reader reader(source);
    std::vector<std::string> lines;
    std::string_view line;
    while (read_config_line(reader, line) == read_result::line) {
        EXPECT_EQ(line.data()[line.size()], '\0') << "line " << reader.line_number;
        lines.emplace_back(line);
    }
    return lines;
}

std::string repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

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
    {"leading spaces stay", "  Site\n", {"  site"}},
    {"zero byte ends the text", std::string("ab\0cd;\nx\n", 9), {"ab", "x"}},
    {"letters fold, other bytes stay", "SiTe \xC4Z[@]\n", {"site \xC4z[@]"}},
    {"long line is one line", repeat('X', 300) + "\n", {repeat('x', 300)}},
    {"tail of a long comment is no directive",
     "; " + repeat('x', 300) + " site a 1:1/1 mapstylelocal @x\n",
     {""}},
    {"line longer than a read", repeat('a', 300000) + "\nnext", {repeat('a', 300000), "next"}},
};

class read_lines : public testing::TestWithParam<lines_case>
{
};

TEST_P(read_lines, whole_and_in_pieces)
{
    const lines_case &c = GetParam();
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(1) << 20}) {
        memory_source source(c.config, piece);
        EXPECT_EQ(read_all(source), c.lines) << "in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(config_reader, read_lines, testing::ValuesIn(lines_cases),
                         case_name<lines_case>);

TEST(config_reader, counts_physical_lines)
{
    memory_source source("a\n\n;c\r\nd");
    line_reader reader(source);
    std::string_view line;
    std::vector<unsigned long> numbers;
    while (read_config_line(reader, line) == read_result::line)
        numbers.push_back(reader.line_number);
    EXPECT_EQ(numbers, (std::vector<unsigned long>{1, 2, 3, 4}));
}

// Delivers its bytes, then fails.
struct failing_source final : byte_source {
    explicit failing_source(std::string_view bytes) : bytes(bytes) {}
    std::ptrdiff_t read(char *data, std::size_t size) override
    {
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
    line_reader reader(source);
    std::string_view line;
    ASSERT_EQ(read_config_line(reader, line), read_result::line);
    EXPECT_EQ(line, "a");
    EXPECT_EQ(read_config_line(reader, line), read_result::error);
    EXPECT_EQ(read_config_line(reader, line), read_result::error);
}

TEST(config_reader, end_is_reported_again)
{
    memory_source source("a\n");
    line_reader reader(source);
    std::string_view line;
    ASSERT_EQ(read_config_line(reader, line), read_result::line);
    EXPECT_EQ(read_config_line(reader, line), read_result::end);
    EXPECT_EQ(read_config_line(reader, line), read_result::end);
}

} // namespace
