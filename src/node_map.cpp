#include "node_map.hpp"

#include "messages.hpp"

void report_site(run_state &state)
{
    const site_record &site = state.site;
    out_buffer &out = state.console;
    out.put(msg::site);
    out.put_padded(site.site_name, 25);
    out.put(msg::address);
    out.put_number(site.zone);
    out.put(':');
    out.put_number(site.net);
    out.put('/');
    out.put_number(site.node);
    out.end_line();
}

void write_map_record(run_state &state)
{
    const site_record &site = state.site;
    out_buffer &out = state.node_map;
    out.put_number(site.node);
    if (site.site_name == "bounce") {
        out.put("=Ignore");
    } else {
        out.put('=');
        out.put(site.site_name);
        out.put('.');
        out.put(state.gateway_domain);
    }
    out.end_line();
}
