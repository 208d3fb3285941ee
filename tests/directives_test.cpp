/*
 * Checks how an address is read out of a site line, how a site name is folded to lower case, and
 * what console report and node map a whole configuration then gives. Address and rule tables hold
 * the expected results, and each row is run through both the usual path and the general one. The
 * other tests have no fixed answers: they give the same text to two or more forms of one function
 * and ask for equal results. Text is laid out with spare bytes behind it, because the forms may
 * read beyond its end.
 */
#include "directives.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "harness.hpp"
#include "plain_fields.hpp"

namespace
{

// One address text and what reading it must give. A part that is never reached stays 0, so a zero
// alone doesn't tell a missing part from a written one: "2:280/65536" and "2:280/" both give node
// 0, and only the first has a printed form.
struct address_case {
    const char *text;
    unsigned zone, net, node;
    const char *printed; // as the report prints it; empty when incomplete
};

// Each part is kept modulo 65536, sign included: 65546 gives 10, -1 gives 65535, and 4294967306,
// which is 2^32 + 10, gives 10 again. Tabs and other white space before a number are skipped, but
// a plain space ends the address, so "2:280/ 10" stays incomplete. Leading zeros and plus signs
// are gone from the printed form, and whatever follows the node's digits is left out.
const address_case address_cases[] = {
    {"2:280/10", 2, 280, 10, "2:280/10"},
    {"2:280/1.5", 2, 280, 1, "2:280/1"},
    {"9999:9999/9999", 9999, 9999, 9999, "9999:9999/9999"},
    {"12345:65535/10000", 12345, 65535, 10000, "12345:65535/10000"},
    {"0:0/0", 0, 0, 0, "0:0/0"},
    {"02:0280/00010", 2, 280, 10, "2:280/10"},
    {"2:280/65536", 2, 280, 0, "2:280/0"},
    {"2:280/65546", 2, 280, 10, "2:280/10"},
    {"2:280/-1", 2, 280, 65535, "2:280/65535"},
    {"-2:+280/-65535", 65534, 280, 1, "65534:280/1"},
    {"1:1/-0", 1, 1, 0, "1:1/0"},
    {"2:280/4294967306", 2, 280, 10, "2:280/10"},
    {"2:280/18446744073709551626", 2, 280, 10, "2:280/10"},
    {"2:280/\t10", 2, 280, 10, "2:280/10"},
    {"\v2:\f280/\t\t+7", 2, 280, 7, "2:280/7"},
    {"2:280/10/99:1", 2, 280, 10, "2:280/10"},
    {"2:280/10 4:4/4", 2, 280, 10, "2:280/10"},
    {"2:280/ 10", 2, 280, 0, ""},
    {"2:280", 2, 280, 0, ""},
    {"2:280/", 2, 280, 0, ""},
    {"2:", 2, 0, 0, ""},
    {"2/280:1", 2, 0, 0, ""},
    {"2: 280/1", 2, 0, 0, ""},
    {"2:-/1", 2, 0, 0, ""},
    {"-:1/1", 0, 0, 0, ""},
    {"x2:280/1", 0, 0, 0, ""},
    {"", 0, 0, 0, ""},
};

// The text as the reader leaves a line: a zero after it, and bytes past
// it that fixed-size copies may read.
struct line_text {
    // The slack is made of digits so that a reader which misses the zero takes in a longer number
    // and gives a wrong result, instead of stopping by luck.
    explicit line_text(std::string_view text)
        : bytes(std::string(text) + '\0' + std::string(line_slack, '7')), size(text.size())
    {
    }
    // Leaves out the zero and the slack, though both can still be reached through data(). The view
    // points into bytes, so the line_text must outlive it.
    std::string_view view() const { return std::string_view(bytes.data(), size); }
    std::string bytes;
    std::size_t size;
};

class read_address : public testing::TestWithParam<address_case>
{
};

TEST_P(read_address, as_scanf_reads_it)
{
    const address_case &c = GetParam();
    line_text text(c.text);
    // The table is the measure for both paths, so an error they share still shows here, which
    // comparing them with each other could not do.
    for (bool general : {false, true}) {
        site_address site =
            general ? parse_address_general(text.view()) : parse_address(text.view());
        EXPECT_EQ(site.zone, c.zone) << c.text;
        EXPECT_EQ(site.net, c.net) << c.text;
        EXPECT_EQ(site.node, c.node) << c.text;
        std::string_view printed(site.printed.text, site.printed.length);
        EXPECT_EQ(printed, c.printed) << c.text << (general ? " (general)" : "");
        if (!printed.empty()) {
            // The node's text is held apart from the whole address, and must equal what follows
            // the last slash: "9999" for "9999:9999/9999".
            EXPECT_EQ(std::string_view(site.printed.node, site.printed.node_length),
                      printed.substr(printed.rfind('/') + 1))
                << c.text;
        }
    }
}

// The fast path for the common address against the general one, on every
// address made of these pieces.
TEST(directives, fast_address_agrees_with_the_general_way)
{
    // Numbers on both sides of what counts as common: up to four digits without a leading zero,
    // then an empty one, leading zeros, five digits, a value that wraps to 0, signs and a tab.
    const char *numbers[] = {"",   "0",     "7",     "10", "999", "1234", "9999",
                             "01", "12345", "65536", "-1", "+5",  "\t3"};
    const char *separators[] = {":", "/", "x"};
    // The tail "9" lengthens the node instead of ending it: "9999" becomes the five-digit "99999",
    // and an empty node becomes 9.
    const char *tails[] = {"", " 4:4/4", ".5", "9", ";", "\r"};
    int compared = 0;
    for (const char *zone : numbers)
        for (const char *first : separators)
            for (const char *net : numbers)
                for (const char *second : separators)
                    for (const char *node : numbers)
                        for (const char *tail : tails) {
                            std::string text =
                                std::string(zone) + first + net + second + node + tail;
                            line_text line(text);
                            site_address fast = parse_address(line.view());
                            site_address general = parse_address_general(line.view());
                            ASSERT_EQ(fast.zone, general.zone) << text;
                            ASSERT_EQ(fast.net, general.net) << text;
                            ASSERT_EQ(fast.node, general.node) << text;
                            ASSERT_EQ(
                                std::string_view(fast.printed.text, fast.printed.length),
                                std::string_view(general.printed.text, general.printed.length))
                                << text;
                            // The node's text is compared only for a complete address, which is
                            // the case where the general way prints something.
                            if (general.printed.length > 0) {
                                ASSERT_EQ(
                                    std::string_view(fast.printed.node, fast.printed.node_length),
                                    std::string_view(general.printed.node,
                                                     general.printed.node_length))
                                    << text;
                                ++compared;
                            }
                        }
    // Guards against a run in which nearly every address is incomplete and the node check is
    // skipped. Twelve non-empty numbers in three places, with a colon, a slash and six tails,
    // already make 12 * 12 * 12 * 6 = 10368 complete addresses.
    EXPECT_GT(compared, 10000);
}

// The rows reach the TEST_P only through this line; without it no row would be run.
INSTANTIATE_TEST_SUITE_P(directives, read_address, testing::ValuesIn(address_cases));

// Bytes at the edges of what a name is made of.
const char edge_bytes[] = "AZaz@[`{09/:;< !\x1f\x7f\x80\xc1\xff\t\r\n";

// Where 16 bytes are looked at at once, what the plain forms find is found
// for every name: of letters and edge bytes, short and past the field.
TEST(directives, name_folds_alike_16_at_once_and_by_words)
{
    if (!plain_fields::at_once)
        GTEST_SKIP() << "this processor reads the name a word at a time only";
    // The fixed seed gives the same names on every run, so the round number in a failure is enough
    // to find the name again.
    std::mt19937 random(64);
    for (int round = 0; round < 20000; ++round) {
        char text[name_room + line_slack];
        // The rounds go from names of a byte or two to names past the field.
        unsigned edges = 2 + static_cast<unsigned>(round % 50);
        // Taking 1 from sizeof leaves out the literal's closing zero. The other bytes run from 'A'
        // to 'A' + 57, which is 'z', so the six signs between the two cases come up as well as
        // letters.
        for (char &c : text)
            c = random() % edges == 0 ? edge_bytes[random() % (sizeof edge_bytes - 1)]
                                      : static_cast<char>('A' + random() % 58);
        char by_words[name_room], at_once[name_room];
        std::size_t size = plain_fields::fold_name_by_words(by_words, text);
        ASSERT_EQ(plain_fields::fold_name_by_16(at_once, text), size) << "round " << round;
        // When no end is found, size is name_room and the whole array is compared, so a form must
        // fold every byte of the field even then.
        ASSERT_EQ(std::string_view(at_once, size), std::string_view(by_words, size))
            << "round " << round;
    }
}

// The name as a byte at a time finds it: letters folded, up to the first
// byte below 0x21 or a semicolon, or the field's end.
std::size_t fold_name_by_bytes(char *to, const char *p)
{
    // The byte is made unsigned first: as a signed char 0x80 would be negative, compare below a
    // space and end the name too early.
    for (std::size_t i = 0; i < name_room; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c <= ' ' || c == ';')
            return i;
        to[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 'a' - 'A' : c);
    }
    // No end was found within the field. All of it has been written by now and there is no closing
    // zero, so callers must go by the size.
    return name_room;
}

// Every width of word finds and folds every name alike, as bytes do: the
// 32-bit words of DOS as well as the 64-bit ones of this machine, so that a
// fault in either fails here.
TEST(directives, name_folds_alike_by_words_of_every_width)
{
    using fold = std::size_t (*)(char *, const char *);
    const struct {
        const char *what;
        fold way;
    } ways[] = {
        {"32-bit words", plain_fields::fold_name_by_words<std::uint32_t>},
        {"64-bit words", plain_fields::fold_name_by_words<std::uint64_t>},
    };
    std::mt19937 random(32);
    for (int round = 0; round < 20000; ++round) {
        char text[name_room + line_slack];
        // One byte in 2 is an edge byte in round 0, and one in 51 in round 49. Six of the 24 edge
        // bytes end a name, so the later rounds often fill the field without an end.
        unsigned edges = 2 + static_cast<unsigned>(round % 50);
        for (char &c : text)
            c = random() % edges == 0 ? edge_bytes[random() % (sizeof edge_bytes - 1)]
                                      : static_cast<char>('A' + random() % 58);
        char want[name_room];
        std::size_t size = fold_name_by_bytes(want, text);
        for (const auto &way : ways) {
            char got[name_room];
            ASSERT_EQ(way.way(got, text), size) << way.what << ", round " << round;
            ASSERT_EQ(std::string_view(got, size), std::string_view(want, size))
                << way.what << ", round " << round;
        }
    }
}

// And for every address of the pieces above, and of random digits and
// separators.
TEST(directives, address_reads_alike_16_at_once_and_by_bytes)
{
    if (!plain_fields::at_once)
        GTEST_SKIP() << "this processor reads the address a byte at a time only";
    // An ASSERT inside the lambda leaves only the lambda, so after a failure the loops below go on
    // to the next text.
    auto agree = [](const std::string &text) {
        line_text line(text);
        printed_address by_bytes{}, at_once{};
        // Both forms read the same buffer, so the ends they return can be compared as pointers. A
        // null end means that the text is no plain address, and the printed parts are then not
        // looked at.
        const char *end = plain_fields::plain_address_end_by_bytes(line.view().data(), by_bytes);
        ASSERT_EQ(plain_fields::plain_address_end_by_16(line.view().data(), at_once), end) << text;
        if (end == nullptr)
            return;
        ASSERT_EQ(std::string_view(at_once.text, at_once.length),
                  std::string_view(by_bytes.text, by_bytes.length))
            << text;
        ASSERT_EQ(std::string_view(at_once.node, at_once.node_length),
                  std::string_view(by_bytes.node, by_bytes.node_length))
            << text;
    };
    const char *numbers[] = {"", "0", "7", "10", "999", "1234", "9999", "01", "12345", "+5"};
    const char *separators[] = {":", "/", "x", "::"};
    for (const char *zone : numbers)
        for (const char *first : separators)
            for (const char *net : numbers)
                for (const char *second : separators)
                    for (const char *node : numbers)
                        agree(std::string(zone) + first + net + second + node + " 4:4/4");
    // Digits to the end of the 16 bytes, and past them.
    for (const char *text : {"1:1/11111111111111", "1:1/1111111111111", "1111:1111/111111",
                             "1:1111111111111/1", "11111111111111:1/1"})
        agree(text);
    // The edges of a digit, and what may end a line, among random digits.
    std::mt19937 random(16);
    // The bytes from 0xaf to 0xba are '/', '0', '1', '9' and ':' with the top bit set, which a
    // signed or masked comparison could take for the real ones. The written \0 is one of the
    // pieces; only the literal's own closing zero is left out.
    const char pieces[] = "0123456789123456789:/ x\xaf\xb0\xb1\xb9\xba\t\r;\0";
    for (int round = 0; round < 50000; ++round) {
        std::string text;
        // The size is drawn once per round, from 0 to 19, so some texts are empty and some go past
        // 16 bytes.
        for (std::size_t size = random() % 20; text.size() < size;)
            text += pieces[random() % (sizeof pieces - 1)];
        agree(text);
    }
}

// A whole configuration and the exact console text and node map it must give; an empty string
// means that nothing may be written there.
struct rule_case {
    const char *what;
    std::string config;
    std::string console;
    std::string map;
};

// The report line, its layout checked on its own elsewhere.
std::string site_line(const std::string &name, const char *address)
{
    // Names are padded to 25 columns, so "alpha" gets 20 spaces. The check comes before the
    // subtraction because 25 - 63 in an unsigned type would wrap to a huge count.
    std::string padded = name + std::string(name.size() < 25 ? 25 - name.size() : 0, ' ');
    return "Site: " + padded + "  Address: " + address + "\n";
}

// The longest length that is accepted and the first that is refused, for names and domains. These
// must stand before rule_cases, whose rows copy them while the program starts, in the order of
// definition.
const std::string name63(63, 'n');
const std::string name64(64, 'n');
const std::string domain63(63, 'd');
const std::string domain64(64, 'd');

// A map record is the node alone, then name and domain: "10=alpha.beta.org". Zone and net play no
// part in it, so 1:1/5 and 2:2/5 both give records for 5. Only a space ends a name, so a tab pulls
// the address into it and the next field is read as the address. Ignored lines are counted with
// blank ones included, and a name that is too long is reported only if a full address follows it.
const rule_case rule_cases[] = {
    {"typical site", "MapStyleLocal gate@Beta.Org\nSite Alpha 2:280/10\n",
     "Gateway: beta.org\n" + site_line("alpha", "2:280/10"), "10=alpha.beta.org\r\n"},
    {"site before any gateway", "site alpha 2:280/10\n", site_line("alpha", "2:280/10"),
     "10=alpha.\r\n"},
    {"each gateway holds for the sites after it",
     "mapstylelocal a@one\nsite x 1:1/1\nmapstylelocal b@two\nsite y 1:1/2\n",
     "Gateway: one\n" + site_line("x", "1:1/1") + "Gateway: two\n" + site_line("y", "1:1/2"),
     "1=x.one\r\n2=y.two\r\n"},
    {"domain keeps its spaces", "mapstylelocal @be ta\nsite x 1:1/1\n",
     "Gateway: be ta\n" + site_line("x", "1:1/1"), "1=x.be ta\r\n"},
    {"at sign last gives an empty domain", "mapstylelocal x@\nsite x 1:1/1\n",
     "Gateway: \n" + site_line("x", "1:1/1"), "1=x.\r\n"},
    {"at sign before the keyword", "user@mapstylelocal x", "Gateway: mapstylelocal x\n", ""},
    {"keyword anywhere, even in a site line", "site mapstylelocal@x 1:1/1\n", "Gateway: x 1:1/1\n",
     ""},
    {"no at sign keeps the domain", "mapstylelocal a@one\n\nmapstylelocal none\nsite x 1:1/1\n",
     "Gateway: one\nLine 3 ignored: no @ in the gateway line\n" + site_line("x", "1:1/1"),
     "1=x.one\r\n"},
    {"domain of 63 characters", "mapstylelocal @" + domain63 + "\n", "Gateway: " + domain63 + "\n",
     ""},
    {"domain of 64 characters keeps the domain",
     "mapstylelocal @one\nmapstylelocal @" + domain64 + "\nsite x 1:1/1\n",
     "Gateway: one\nLine 2 ignored: gateway domain longer than 63 characters\n" +
         site_line("x", "1:1/1"),
     "1=x.one\r\n"},
    {"not quite a site line", " site a 1:1/1\nsite\ta 1:1/1\nsites a 1:1/1\nsite\n", "", ""},
    {"spaces and extra fields", "site    a     1:2/3    4:5/6 more\n", site_line("a", "1:2/3"),
     "3=a.\r\n"},
    {"no full address, silently",
     "site a\nsite a 2:280\nsite a 0:1/1\nsite a 1:0/1\nsite a 1:1/0\n", "", ""},
    {"tab joins name and address", "site n\t2:280/12\nsite n\t2:280/12 4:4/4\n",
     site_line("n\t2:280/12", "4:4/4"), "4=n\t2:280/12.\r\n"},
    {"local is left out, localhost is not", "site local 1:1/1\nsite localhost 1:1/2\n",
     site_line("localhost", "1:1/2"), "2=localhost.\r\n"},
    {"bounce maps to Ignore", "mapstylelocal @d\nsite bounce 2:280/7\n",
     "Gateway: d\n" + site_line("bounce", "2:280/7"), "7=Ignore\r\n"},
    {"same node twice gives two records", "site a 1:1/5\nsite b 2:2/5\n",
     site_line("a", "1:1/5") + site_line("b", "2:2/5"), "5=a.\r\n5=b.\r\n"},
    {"name of 63 characters", "site " + name63 + " 1:1/1\n",
     "Site: " + name63 + "  Address: 1:1/1\n", "1=" + name63 + ".\r\n"},
    {"name of 64 characters", "\nsite " + name64 + " 1:1/1\n",
     "Line 2 ignored: site name longer than 63 characters\n", ""},
    {"name of 64 characters without an address", "site " + name64 + " 1:1\n", "", ""},
    {"address of any length", "site a 1:1/" + std::string(100, '0') + "9\n",
     site_line("a", "1:1/9"), "9=a.\r\n"},
};

class apply_rules : public testing::TestWithParam<rule_case>
{
};

TEST_P(apply_rules, console_and_map)
{
    const rule_case &c = GetParam();
    // The same console and map are expected with general_only off and on, so a shortcut may change
    // how a line is read but not what comes out.
    for (bool general : {false, true}) {
        memory_run_options options;
        options.general_only = general;
        memory_run out = convert_in_memory(c.config, options);
        EXPECT_EQ(out.console, c.console) << (general ? "the general way" : "");
        EXPECT_EQ(out.map, c.map) << (general ? "the general way" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(directives, apply_rules, testing::ValuesIn(rule_cases),
                         case_name<rule_case>);

} // namespace
