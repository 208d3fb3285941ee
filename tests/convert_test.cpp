#include "convert.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "harness.hpp"

namespace
{

struct failure_case {
    const char *what;
    read_failure failure;
    const char *console;
};

const failure_case failure_cases[] = {
    {"io error", {read_fault::io_error, 4}, "Cannot read the input file x.cfg\n"},
    {"line too long",
     {read_fault::line_too_long, 4294967295ul},
     "Cannot read the input file x.cfg: line 4294967295 is longer than 32767 bytes\n"},
    {"utf-16",
     {read_fault::utf16, 1},
     "Cannot read the input file x.cfg: it is UTF-16 text, save it as ANSI or UTF-8\n"},
};

class read_failure_text : public testing::TestWithParam<failure_case>
{
};

TEST_P(read_failure_text, names_the_reason)
{
    const failure_case &c = GetParam();
    memory_sink screen;
    out_buffer console(screen, line_ends::lf);
    report_read_failure(console, "x.cfg", c.failure);
    console.flush();
    EXPECT_EQ(screen.bytes, c.console);
}

INSTANTIATE_TEST_SUITE_P(convert, read_failure_text, testing::ValuesIn(failure_cases),
                         case_name<failure_case>);

TEST(convert, outcome_of_a_read_fault)
{
    memory_run out = convert_in_memory("site a 1:1/1\n" + std::string(line_limit, 'x') + "\n");
    EXPECT_EQ(out.end, conversion_end::read_failed);
    EXPECT_EQ(out.map, "1=a.\r\n") << "what came before stays for the caller to discard";
}

// Takes nothing.
struct refusing_sink final : byte_sink {
    bool write(const char *, std::size_t) override
    {
        ++writes;
        return false;
    }
    int writes = 0;
};

TEST(convert, stops_once_the_map_is_lost)
{
    std::string config;
    for (int i = 1; i <= 2000; ++i)
        config += "site a 1:1/" + std::to_string(i) + "\n";
    refusing_sink map;
    memory_sink screen;
    unsigned long lines = 0;
    memory_run_options small;
    small.buffer = 256;
    EXPECT_EQ(convert_in_memory(config, map, screen, small, &lines),
              conversion_end::map_write_failed);
    EXPECT_EQ(map.writes, 1);
    EXPECT_LT(lines, 2000u);
}

// Configurations of lines made of pieces that each path handles its own
// way (carriage returns and zero bytes anywhere, comments, blanks, both
// directives), read in pieces that move the block ends: the fast paths
// must give what the general path gives, byte for byte.
TEST(convert, fast_paths_agree_with_the_general_way)
{
    using namespace std::literals;
    const std::string_view pieces[] = {
        "Site "sv, "site  "sv,   "Alpha"sv, "b\rc"sv,          " "sv,
        "  "sv,    "2:280/10"sv, "1:1/0"sv, "02:3/4"sv,        "\r"sv,
        "\r\n"sv,  "\n"sv,       ";x"sv,    "mapStyleLocal"sv, " g@Do."sv,
        "@"sv,     "\0"sv,       "\t"sv,    "65536:1/1"sv,     "bounce"sv,
        "local"sv, "SITE "sv,    "LOCAL"sv, "Bounce"sv,        "9999:1/22\r7"sv,
        "M"sv,     "a;b"sv};
    constexpr std::size_t count = sizeof pieces / sizeof pieces[0];
    std::uint64_t state = 2026;
    for (int run = 0; run < 3000; ++run) {
        std::string config;
        for (int i = 0; i < 40; ++i) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            config += pieces[(state >> 33) % count];
        }
        memory_run_options fast, general;
        fast.piece = general.piece = 1 + static_cast<std::size_t>(run % 29);
        fast.buffer = general.buffer = 512;
        general.general_only = true;
        memory_run a = convert_in_memory(config, fast);
        memory_run b = convert_in_memory(config, general);
        ASSERT_EQ(a.console, b.console) << testing::PrintToString(config);
        ASSERT_EQ(a.map, b.map) << testing::PrintToString(config);
        ASSERT_EQ(a.end, b.end);
    }
}

TEST(convert, outcome_when_all_is_read)
{
    EXPECT_EQ(convert_in_memory("site a 1:1/1").end, conversion_end::all_read);
    EXPECT_EQ(convert_in_memory("").end, conversion_end::all_read);
}

} // namespace
