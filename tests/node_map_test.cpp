/*
 * Runs `write_site` over a table of sites and compares both outputs byte for byte, the console's
 * lines ending in LF and the node map's in CRLF. Each row goes through the real address parser and
 * two buffers over memory sinks. Both buffers are first filled and flushed, so the comparison also
 * shows stale bytes, and the sinks are emptied before the site is written.
 */
#include "node_map.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "directives.hpp"
#include "memory_stream.hpp"

namespace
{

// The address is parsed in the test; `report` is the console line expected and `record` the map
// line.
struct record_case {
    const char *name;
    const char *address;
    const char *domain;
    const char *report;
    const char *record;
};

// The name is padded to 25 columns, then two spaces follow: "alpha" gets 20 spaces of padding, a
// name of 25 or more none. Only the whole name "bounce" becomes "Ignore", so one letter more or
// less is tried too. An empty domain still leaves the dot after the name.
const record_case record_cases[] = {
    {"alpha", "2:280/10", "beta", "Site: alpha                      Address: 2:280/10\n",
     "10=alpha.beta\r\n"},
    {"abcdefghijklmnopqrstuvwxy", "1:2/3", "d", "Site: abcdefghijklmnopqrstuvwxy  Address: 1:2/3\n",
     "3=abcdefghijklmnopqrstuvwxy.d\r\n"},
    {"abcdefghijklmnopqrstuvwxyz1234", "65535:65535/65535", "",
     "Site: abcdefghijklmnopqrstuvwxyz1234  Address: 65535:65535/65535\n",
     "65535=abcdefghijklmnopqrstuvwxyz1234.\r\n"},
    {"bounce", "2:280/7", "beta", "Site: bounce                     Address: 2:280/7\n",
     "7=Ignore\r\n"},
    {"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "1:1/1",
     "ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd",
     "Site: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn  Address: 1:1/1\n",
     "1=nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn."
     "ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd\r\n"},
    {"bounced", "2:280/7", "beta", "Site: bounced                    Address: 2:280/7\n",
     "7=bounced.beta\r\n"},
    {"bounc", "2:280/7", "beta", "Site: bounc                      Address: 2:280/7\n",
     "7=bounc.beta\r\n"},
    // Half the room of a name or domain, and a byte more.
    {"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "1:1/1", "dddddddddddddddddddddddddddddddd",
     "Site: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn  Address: 1:1/1\n",
     "1=nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.dddddddddddddddddddddddddddddddd\r\n"},
    {"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "1:1/1", "ddddddddddddddddddddddddddddddddd",
     "Site: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn  Address: 1:1/1\n",
     "1=nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.ddddddddddddddddddddddddddddddddd\r\n"},
};

class site_output : public testing::TestWithParam<record_case>
{
};

TEST_P(site_output, report_and_record)
{
    const record_case &c = GetParam();
    memory_sink map, screen;
    out_buffer console(screen, line_ends::lf), records(map, line_ends::crlf);
    text_field domain;
    // `copy` returns the count copied, at most `field_limit`, and writes no terminating zero.
    domain.length = std::string_view(c.domain).copy(domain.text, field_limit);
    // As the reader leaves a line: bytes past the name that fixed-size
    // copies may read.
    std::string name = c.name + std::string(line_slack, '7');
    // The view stops before the sevens, so one that reaches the output shows a copy that ran too
    // long.
    std::string_view site_name(name.data(), std::strlen(c.name));
    site_address address = parse_address_general(c.address);
    // Bytes left in both buffers by an earlier line, which a copy that
    // falls short of the name or domain would show.
    for (out_buffer *out : {&console, &records}) {
        // 150 is more than the longest line expected, a record of 2 + 63 + 1 + 63 + 2 = 131 bytes.
        out->put(std::string(150, '#'));
        out->flush();
    }
    screen.bytes.clear();
    map.bytes.clear();
    write_site(console, records, site_name, address.printed, domain);
    console.flush();
    records.flush();
    EXPECT_EQ(screen.bytes, c.report);
    EXPECT_EQ(map.bytes, c.record);
}

INSTANTIATE_TEST_SUITE_P(node_map, site_output, testing::ValuesIn(record_cases));

} // namespace
