#include "node_map.hpp"

#include <algorithm>
#include <cstring>

#include "messages.hpp"

namespace
{

constexpr std::size_t name_width = 25;
constexpr std::size_t node_room = 8;
static_assert(2 * max_digits<std::uint16_t> + 2 + node_room <= address_room);

// Copies `room` bytes, a fixed size the compiler copies in a few moves, and
// returns the end of the `length` of them that count.
template <std::size_t room>
char *copy_fixed(char *to, const char *from, std::size_t length)
{
    std::memcpy(to, from, room);
    return to + length;
}

} // namespace

void report_site(run_state &state)
{
    const site_record &site = state.site;
    std::size_t width = std::max(site.site_name.size(), name_width);
    out_buffer &out = state.console;
    char *p = out.start_line(msg::site.size() + width + msg::address.size() + address_room);
    p = copy_text(p, msg::site);
    // Blanks first, of a fixed width, then the name over them.
    fill_spaces(p, name_width);
    p = copy_text(p, site.site_name);
    p += width - site.site_name.size();
    p = copy_text(p, msg::address);
    p = copy_fixed<address_room>(p, site.address, site.address_length);
    out.finish_line(p);
}

void write_map_record(run_state &state)
{
    const site_record &site = state.site;
    out_buffer &out = state.node_map;
    char *p = out.start_line(node_room + 2 + site.site_name.size() + sizeof state.gateway_domain);
    p = copy_fixed<node_room>(p, site.address + site.node_offset,
                              site.address_length - site.node_offset);
    *p++ = '=';
    if (site.site_name == "bounce") {
        p = copy_text(p, "Ignore");
    } else {
        p = copy_text(p, site.site_name);
        *p++ = '.';
        p = copy_fixed<sizeof state.gateway_domain>(p, state.gateway_domain, state.domain_length);
    }
    out.finish_line(p);
}
