#include "directives.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "harness.hpp"
#include "reference_convert.hpp"

namespace
{

struct address_case {
    const char *text;
    unsigned zone, net, node;
    const char *printed; // as the report prints it; empty when incomplete
};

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
    explicit line_text(std::string_view text)
        : bytes(std::string(text) + '\0' + std::string(line_slack, '7')), size(text.size())
    {
    }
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
    for (bool general : {false, true}) {
        site_address site =
            general ? parse_address_general(text.view()) : parse_address(text.view());
        EXPECT_EQ(site.zone, c.zone) << c.text;
        EXPECT_EQ(site.net, c.net) << c.text;
        EXPECT_EQ(site.node, c.node) << c.text;
        std::string_view printed(site.printed.text, site.printed.length);
        EXPECT_EQ(printed, c.printed) << c.text << (general ? " (general)" : "");
        if (!printed.empty()) {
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
    const char *numbers[] = {"",   "0",     "7",     "10", "999", "1234", "9999",
                             "01", "12345", "65536", "-1", "+5",  "\t3"};
    const char *separators[] = {":", "/", "x"};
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
                            if (general.printed.length > 0) {
                                ASSERT_EQ(
                                    std::string_view(fast.printed.node, fast.printed.node_length),
                                    std::string_view(general.printed.node,
                                                     general.printed.node_length))
                                    << text;
                                ++compared;
                            }
                        }
    EXPECT_GT(compared, 10000);
}

INSTANTIATE_TEST_SUITE_P(directives, read_address, testing::ValuesIn(address_cases));

struct rule_case {
    const char *what;
    std::string config;
    std::string console;
    std::string map;
};

// The report line, its layout checked on its own elsewhere.
std::string site_line(const std::string &name, const char *address)
{
    std::string padded = name + std::string(name.size() < 25 ? 25 - name.size() : 0, ' ');
    return "Site: " + padded + "  Address: " + address + "\n";
}

const std::string name63(63, 'n');
const std::string name64(64, 'n');
const std::string domain63(63, 'd');
const std::string domain64(64, 'd');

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
    {"domain from the first at sign", "MapStyleLocal a@b@c.org\r\n", "Gateway: b@c.org\n", ""},
    {"keyword ends the line", "x@y mapstylelocal\nx@z MAPSTYLELOCAL\r\nx@w MapStyleLocal",
     "Gateway: y mapstylelocal\nGateway: z mapstylelocal\nGateway: w mapstylelocal\n", ""},
    {"keyword before spaces and a comment", "x@y MapStyleLocal   ; z\r\n",
     "Gateway: y mapstylelocal\n", ""},
    {"keyword alone is the whole line", "mapstylelocal",
     "Line 1 ignored: no @ in the gateway line\n", ""},
    {"keyword cut short is none",
     "x@y mapstyleloca\nx@y mapstylelocA\nx@y apstylelocal\nx@y map stylelocal\n", "", ""},
    {"keyword in a comment is none", "site a 1:1/1 ; mapstylelocal @x\n", site_line("a", "1:1/1"),
     "1=a.\r\n"},
    {"keyword after a zero byte is none", std::string("site a 1:1/1\0mapstylelocal @x\n", 30),
     site_line("a", "1:1/1"), "1=a.\r\n"},
    {"keyword joined by a carriage return", "x@y maps\rtylelocal\r\n", "Gateway: y mapstylelocal\n",
     ""},
    {"names and comments full of m are sites",
     "site Smith 2:280/1 ; maintained by Mum\r\n"
     "site Mapstyle 2:280/2 ; map style local\r\nsite m 2:280/3 mapstyleloca\r\n",
     site_line("smith", "2:280/1") + site_line("mapstyle", "2:280/2") + site_line("m", "2:280/3"),
     "1=smith.\r\n2=mapstyle.\r\n3=m.\r\n"},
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
    {"control bytes go on the name", "site A\x01B\x7f 1:1/1\nsite \x01 1:1/2\n",
     site_line("a\x01b\x7f", "1:1/1") + site_line("\x01", "1:1/2"), "1=a\x01b\x7f.\r\n2=\x01.\r\n"},
    {"carriage returns inside join",
     "si\rte a 1:1/1\r\nsite b\r2 1:1/2\r\nsite c \r1:1/3\r\n"
     "site d 1:1/\r4\r\nsite e 1:1/5\r6\r\n",
     site_line("a", "1:1/1") + site_line("b2", "1:1/2") + site_line("c", "1:1/3") +
         site_line("d", "1:1/4") + site_line("e", "1:1/56"),
     "1=a.\r\n2=b2.\r\n3=c.\r\n4=d.\r\n56=e.\r\n"},
    {"spaces of any number", "site" + std::string(20, ' ') + "a" + std::string(33, ' ') + "1:1/1\n",
     site_line("a", "1:1/1"), "1=a.\r\n"},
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
    {"name of 64 characters with a tab", "site \t" + name63 + " 1:1/1\n",
     "Line 1 ignored: site name longer than 63 characters\n", ""},
    {"name of 200 characters", "site " + std::string(200, 'x') + " 1:1/1\n",
     "Line 1 ignored: site name longer than 63 characters\n", ""},
    {"address of any length", "site a 1:1/" + std::string(100, '0') + "9\n",
     site_line("a", "1:1/9"), "9=a.\r\n"},
};

class apply_rules : public testing::TestWithParam<rule_case>
{
};

// The program's road, and the reference that the differential tests hold
// it to, each against the row.
TEST_P(apply_rules, console_and_map)
{
    const rule_case &c = GetParam();
    memory_run out = convert_in_memory(c.config);
    EXPECT_EQ(out.console, c.console);
    EXPECT_EQ(out.map, c.map);
    memory_run reference = reference_convert(c.config);
    EXPECT_EQ(reference.console, c.console) << "the reference";
    EXPECT_EQ(reference.map, c.map) << "the reference";
}

INSTANTIATE_TEST_SUITE_P(directives, apply_rules, testing::ValuesIn(rule_cases),
                         case_name<rule_case>);

} // namespace
