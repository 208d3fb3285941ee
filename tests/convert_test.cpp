/*
 * Tests the conversion from configuration text to node map, run wholly in memory. Some tests check
 * single outcomes: the message for each read failure, how a run ends, and that it stops when the
 * map can't be written. The others hand the same text to convert_in_memory and reference_convert
 * and demand equal console, map, end and line count. Their texts are drawn from fixed seeds or
 * listed by hand, and the piece size varies so that reads end in different places.
 */
#include "convert.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "harness.hpp"
#include "reference_convert.hpp"

namespace
{

// A failure as the reader would report it, and the whole console text expected for it, line end
// included.
struct failure_case {
    const char *what;
    read_failure failure;
    const char *console;
};

// Only the message for a long line names the line; the 4 in the first row must not show.
// 4294967295 is the largest 32-bit value, so a number printed as signed 32 bits would come out
// wrong.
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
    // Must come before the comparison, as text still in the buffer has not reached screen.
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
    // Refuses from the first call and counts the calls, which shows whether the conversion tries
    // again.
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
    // A small buffer makes the first write, and so the refusal, come early: map lines here start
    // at 6 bytes ("1=a.\r\n"), so 2000 of them are far more than 256 bytes.
    small.buffer = 256;
    EXPECT_EQ(convert_in_memory(config, map, screen, small, &lines),
              conversion_end::map_write_failed);
    // One refused write is final: no second try, and the rest of the configuration is left unread,
    // as the line count shows.
    EXPECT_EQ(map.writes, 1);
    EXPECT_LT(lines, 2000u);
}

// The road against the reference, byte for byte: console, map, how the run
// ended and the lines read.
void expect_as_the_reference(const std::string &config, const memory_run_options &options)
{
    // The options go to the road alone, since neither piece size nor buffer size may change the
    // result. A failed ASSERT leaves only this function, so the caller's loop goes on with its
    // next text. PrintToString makes zero bytes and carriage returns visible in the message.
    memory_run road = convert_in_memory(config, options);
    memory_run reference = reference_convert(config);
    ASSERT_EQ(road.console, reference.console) << testing::PrintToString(config);
    ASSERT_EQ(road.map, reference.map) << testing::PrintToString(config);
    ASSERT_EQ(road.end, reference.end) << testing::PrintToString(config);
    ASSERT_EQ(road.lines, reference.lines) << testing::PrintToString(config);
}

// Configurations of lines made of pieces that the road reads each its own
// way (carriage returns and zero bytes anywhere, comments, blanks, both
// directives, names and comments with an m, a keyword cut short), read in
// pieces that move the block ends.
TEST(convert, random_lines_read_as_the_reference_reads_them)
{
    using namespace std::literals;
    // The sv suffix keeps the length of each literal; as a plain C string, "\0" would be empty.
    const std::string_view pieces[] = {"Site "sv,
                                       "site  "sv,
                                       "Alpha"sv,
                                       "b\rc"sv,
                                       " "sv,
                                       "  "sv,
                                       "       "sv,
                                       "2:280/10"sv,
                                       "1:1/0"sv,
                                       "02:3/4"sv,
                                       "\r"sv,
                                       "\r\n"sv,
                                       "\n"sv,
                                       ";x"sv,
                                       "mapStyleLocal"sv,
                                       " g@Do."sv,
                                       "@"sv,
                                       "\0"sv,
                                       "\t"sv,
                                       "65536:1/1"sv,
                                       "bounce"sv,
                                       "local"sv,
                                       "SITE "sv,
                                       "LOCAL"sv,
                                       "Bounce"sv,
                                       "9999:1/22\r7"sv,
                                       "M"sv,
                                       "a;b"sv,
                                       "Smith"sv,
                                       "mapstyleloca"sv,
                                       "l"sv,
                                       "mail"sv,
                                       "2:280/12.5"sv,
                                       "; maintained by Mum"sv,
                                       "\x01"sv,
                                       "\x8d"sv,
                                       "12345"sv};
    constexpr std::size_t count = sizeof pieces / sizeof pieces[0];
    std::uint64_t state = 2026;
    for (int run = 0; run < 4000; ++run) {
        std::string config;
        for (int i = 0; i < 40; ++i) {
            // A linear congruential step that wraps at 64 bits. The index comes from the high
            // bits, because the low bits of such a generator repeat after short periods.
            state = state * 6364136223846793005u + 1442695040888963407u;
            config += pieces[(state >> 33) % count];
        }
        memory_run_options options;
        // Piece sizes run from 1 to 29 and start over: run 28 uses 29, run 29 uses 1 again.
        options.piece = 1 + static_cast<std::size_t>(run % 29);
        options.buffer = 512;
        expect_as_the_reference(config, options);
    }
}

// Lines as people write them: names and comments of ordinary words, mixed
// case, one to six spaces, points, sites of other networks, gateway lines
// now and then; and now and then a byte where it is seldom found.
TEST(convert, realistic_lines_read_as_the_reference_reads_them)
{
    // The calls pick(18) below repeat the number of words here by hand, so a word added or removed
    // must change them too.
    const char *words[] = {"Gamma",  "smith", "HOME",  "maintained", "by",    "Mail",
                           "Jazz",   "quick", "vexed", "Bayside",    "Local", "mapstyle",
                           "Bounce", "xylem", "fjord", "Wharf",      "Kilo",  "zone"};
    const char odd[] = {'\r', '\0', '\t', ';', '@', 'm', 'M', ' ', '\x1a'};
    std::mt19937 random(23);
    // Gives 0 to n - 1, so 1 + pick(6) is one to six and pick(40) == 0 holds about once in 40. n
    // must not be 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int run = 0; run < 300; ++run) {
        std::string config = "; " + std::string(words[pick(18)]) + "\r\n";
        for (int line = 0; line < 60; ++line) {
            std::string text;
            // About one or two gateway lines in a text of 60. In the sums below the compiler may
            // choose the order of the pick calls, so one seed can give different texts under
            // different compilers.
            if (pick(40) == 0) {
                text = "MapStyleLocal" + std::string(1 + pick(6), ' ') + words[pick(18)] + "@" +
                       words[pick(18)] + ".Org";
            } else {
                text = std::string(pick(2) ? "Site" : "SITE") + std::string(1 + pick(6), ' ') +
                       words[pick(18)] + (pick(3) == 0 ? words[pick(18)] : "") +
                       std::string(1 + pick(6), ' ');
                // One site in 20 has a domain name for its address. The others get a zone of 1 to
                // 7, a net below 30000 and a node below 10000, and one in four of those a point of
                // 0 to 98.
                if (pick(20) == 0)
                    text += std::string(words[pick(18)]) + ".example.org";
                else
                    text += std::to_string(1 + pick(7)) + ":" + std::to_string(pick(30000)) + "/" +
                            std::to_string(pick(10000)) +
                            (pick(4) == 0 ? "." + std::to_string(pick(99)) : "");
            }
            if (pick(2) == 0)
                text +=
                    std::string(1 + pick(6), ' ') + "; " + words[pick(18)] + " " + words[pick(18)];
            // The size plus one lets the byte also land after the last character, just before the
            // line end. A byte 26 put here ends the data for the rest of the text.
            if (pick(50) == 0)
                text.insert(pick(text.size() + 1), 1, odd[pick(sizeof odd)]);
            config += text + (pick(10) == 0 ? "\n" : "\r\n");
        }
        memory_run_options options;
        // 300 runs take each size from 1 to 97 at least three times.
        options.piece = 1 + static_cast<std::size_t>(run % 97);
        options.buffer = 512;
        expect_as_the_reference(config, options);
    }
}

// The edges of the reader, which the reference states plainly too.
TEST(convert, edges_of_the_file_read_as_the_reference_reads_them)
{
    // The long lines come in pairs on either side of the limit: with a line feed, line_limit - 1
    // letters fit and line_limit don't; at the end of the file, line_limit fit and one more
    // doesn't.
    const std::string configs[] = {
        "",
        "\xEF\xBB\xBFsite a 1:1/1",
        "\xFF\xFEsite a 1:1/1",
        "site a 1:1/1\x1asite b 1:1/2\n",
        "site a 1:1/1\n" + std::string(line_limit - 1, 'x') + "\nsite b 1:1/2\n",
        "site a 1:1/1\n" + std::string(line_limit, 'x') + "\nsite b 1:1/2\n",
        "site a 1:1/1\n" + std::string(line_limit, 'x'),
        "site a 1:1/1\n" + std::string(line_limit + 1, 'x'),
        "site a 1:1/1\r",
        "site a 1:1/1 mapstylelocal",
    };
    for (const std::string &config : configs)
        for (std::size_t piece : {std::size_t(3), std::size_t(1) << 20}) {
            memory_run_options options;
            // In pieces of 3 the first read holds exactly the UTF-8 mark, or the UTF-16 mark and
            // one byte more.
            options.piece = piece;
            expect_as_the_reference(config, options);
        }
}

// A last line without a line feed and an empty text both count as fully read, not as failures.
TEST(convert, outcome_when_all_is_read)
{
    EXPECT_EQ(convert_in_memory("site a 1:1/1").end, conversion_end::all_read);
    EXPECT_EQ(convert_in_memory("").end, conversion_end::all_read);
}

} // namespace
