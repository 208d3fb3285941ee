#include "node_map.hpp"

#include <algorithm>

#include "messages.hpp"

namespace
{

constexpr std::size_t name_width = 25;
constexpr std::size_t address_digits = 3 * max_digits<std::uint16_t> + 2;

} // namespace

void report_site(run_state &state)
{
    const site_record &site = state.site;
    std::size_t width = std::max(site.site_name.size(), name_width);
    out_buffer &out = state.console;
    char *p = out.start_line(msg::site.size() + width + msg::address.size() + address_digits);
    p = copy_text(p, msg::site);
    // Blanks first, of a fixed width, then the name over them.
    fill_spaces(p, name_width);
    p = copy_text(p, site.site_name);
    p += width - site.site_name.size();
    p = copy_text(p, msg::address);
    p = format_number(p, site.zone);
    *p++ = ':';
    p = format_number(p, site.net);
    *p++ = '/';
    p = format_number(p, site.node);
    out.finish_line(p);
}

void write_map_record(run_state &state)
{
    const site_record &site = state.site;
    out_buffer &out = state.node_map;
    char *p = out.start_line(max_digits<std::uint16_t> + 2 + site.site_name.size() +
                             state.gateway_domain.size());
    p = format_number(p, site.node);
    *p++ = '=';
    if (site.site_name == "bounce") {
        p = copy_text(p, "Ignore");
    } else {
        p = copy_text(p, site.site_name);
        *p++ = '.';
        p = copy_text(p, state.gateway_domain);
    }
    out.finish_line(p);
}
