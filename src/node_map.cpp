#include "node_map.hpp"

#include <algorithm>
#include <cstring>

#include "field_scan.hpp"
#include "messages.hpp"

namespace
{

constexpr std::size_t name_width = 25;

// What the report writes, the blanks and the fixed-size copies past the name
// included.
constexpr std::size_t report_room =
    msg::site.size() + std::max({field_limit + name_width, name_room,
                                 field_limit + msg::address.size() + address_room});
constexpr std::size_t record_room = node_room + 2 + name_room + sizeof(text_field::text);
static_assert(report_room + 2 <= out_buffer::longest_line);
static_assert(record_room + 2 <= out_buffer::longest_line);

// Copies `room` bytes, a fixed size the compiler copies in a few moves, and
// returns the end of the `length` of them that count.
template <std::size_t room>
char *copy_fixed(char *to, const char *from, std::size_t length)
{
    std::memcpy(to, from, room);
    return to + length;
}

// A name or domain of fewer than half its room, as nearly all are, takes
// half the moves.
template <std::size_t room>
char *copy_field(char *to, const char *from, std::size_t length)
{
    if (length <= room / 2)
        return copy_fixed<room / 2>(to, from, length);
    return copy_fixed<room>(to, from, length);
}

void report_site(out_buffer &console, std::string_view name, const printed_address &address)
{
    char *p = console.start_line(report_room);
    p = copy_text(p, msg::site);
    // The name, then blanks after it to the width whether it needs them or
    // not: fixed sizes, copied in a few moves.
    copy_field<name_room>(p, name.data(), name.size());
    fill_spaces(p + name.size(), name_width);
    p += std::max(name.size(), name_width);
    p = copy_text(p, msg::address);
    p = copy_fixed<address_room>(p, address.text, address.length);
    console.finish_line(p);
}

void write_map_record(out_buffer &map, std::string_view name, const printed_address &address,
                      const text_field &domain)
{
    char *p = map.start_line(record_room);
    p = copy_fixed<node_room>(p, address.node, address.node_length);
    *p++ = '=';
    if (field_scan::is_word(name.data(), name.size(), "bounce")) {
        p = copy_text(p, "Ignore");
    } else {
        p = copy_field<name_room>(p, name.data(), name.size());
        *p++ = '.';
        p = copy_field<sizeof domain.text>(p, domain.text, domain.length);
    }
    map.finish_line(p);
}

} // namespace

void write_site(out_buffer &console, out_buffer &map, std::string_view name,
                const printed_address &address, const text_field &domain)
{
    report_site(console, name, address);
    write_map_record(map, name, address, domain);
}
