/*
 * Checks by examples whether config_head tells a configuration from other text. A parameterised
 * test takes one table row at a time, feeds its text to a fresh head for each piece size, and
 * compares the last answer of feed with the row's. What a head remembers between calls is thus
 * tested along with its rules.
 */
#include "config_head.hpp"

#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"

namespace
{

struct head_case {
    const char *what;
    // A string with its own length, as one row begins with a zero byte, where a C string would
    // end.
    std::string bytes;
    bool configuration;
};

// clang-format off
const head_case head_cases[] = {
    {"site line", "site alpha 2:280/10\r\n", true},
    {"site in capitals", "SITE Alpha 2:280/10", true},
    {"site without an address", "Site x", true},
    {"site with no name", "site \r\nsite\r\n", false},
    {"site after a comment", "; site x\r\n", false},
    {"site after a zero byte", std::string("\0site x\n", 8), false},
    {"site after spaces", "  site x\r\n", false},
    {"site after a tab", "\tsite x\r\n", false},
    {"sites", "sites x\r\n", false},
    {"a carriage return inside the keyword", "si\rte x\r\n", true},
    {"after a byte order mark", "\xef\xbb\xbfsite x\r\n", true},
    {"after Ctrl-Z", "10=a.b\r\n\x1asite x\r\n", false},
    {"gateway line", "MapStyleLocal postmaster@f280.n2.z2.fidonet.org\r\n", true},
    {"keyword in a line", "the mapstylelocal line\r\n", true},
    {"keyword after a shorter start", "mmapmapstylelocal", true},
    {"keyword in a comment", "x ; mapstylelocal\r\n", false},
    {"keyword cut by a line end", "mapstyle\nlocal\n", false},
    {"node map", "10=alpha.beta\r\n12=gamma.beta\r\n99=Ignore\r\n", false},
    {"record with the keyword", "10=a.mapstylelocal.net\r\n", false},
    {"record without a number", "=mapstylelocal\r\n", true},
    {"number and keyword", "10mapstylelocal=x\r\n", true},
    {"empty", "", false},
};
// clang-format on

class config_heads : public testing::TestWithParam<head_case>
{
};

// In one piece, and in pieces of every size up to 7 bytes: the answer is the same.
TEST_P(config_heads, tell_a_configuration)
{
    const head_case &c = GetParam();
    // Size 0 stands for the whole text in one call; as a step in the inner loop it would never
    // advance.
    for (std::size_t piece = 0; piece <= 7; ++piece) {
        config_head head;
        bool found = false;
        if (piece == 0) {
            found = head.feed(c.bytes.data(), c.bytes.size());
        } else {
            // Stops at the first true, so no later piece overwrites it. Eight bytes in pieces of 3
            // go in as 3, 3 and 2.
            for (std::size_t at = 0; at < c.bytes.size() && !found; at += piece)
                found = head.feed(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
        }
        EXPECT_EQ(found, c.configuration) << "in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(config_head, config_heads, testing::ValuesIn(head_cases),
                         case_name<head_case>);

} // namespace
