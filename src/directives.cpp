#include "directives.hpp"

#include "messages.hpp"
#include "node_map.hpp"

namespace
{

constexpr std::string_view gateway_keyword = "mapstylelocal";
constexpr std::string_view site_keyword = "site ";

void skip_spaces(std::string_view &text)
{
    std::size_t n = text.find_first_not_of(' ');
    text.remove_prefix(n == std::string_view::npos ? text.size() : n);
}

std::string_view take_field(std::string_view &text)
{
    std::string_view field = text.substr(0, text.find(' '));
    text.remove_prefix(field.size());
    return field;
}

void report_ignored(run_state &state, std::string_view why)
{
    out_buffer &out = state.console;
    out.put(msg::line);
    out.put_number(state.input.line_number);
    out.put(why);
    out.end_line();
}

void handle_gateway(run_state &state, std::string_view line)
{
    std::size_t at = line.find('@');
    if (at == std::string_view::npos) {
        report_ignored(state, msg::no_at_sign);
        return;
    }
    std::string_view domain = line.substr(at + 1);
    if (domain.size() > field_limit) {
        report_ignored(state, msg::domain_too_long);
        return;
    }
    state.gateway_domain.assign(domain);
    state.console.put(msg::gateway);
    state.console.put(domain);
    state.console.end_line();
}

void handle_site(run_state &state, std::string_view fields)
{
    site_record &site = state.site;
    skip_spaces(fields);
    site.site_name = take_field(fields);
    skip_spaces(fields);
    site.address_text = take_field(fields);
    parse_address(site);
    if (site.site_name == "local")
        return;
    // Configurations list sites of other networks too, without a full
    // address: those are skipped without a word.
    if (site.zone == 0 || site.net == 0 || site.node == 0)
        return;
    if (site.site_name.size() > field_limit) {
        report_ignored(state, msg::name_too_long);
        return;
    }
    report_site(state);
    write_map_record(state);
}

bool is_scan_space(char c)
{
    return c == '\t' || c == '\v' || c == '\f';
}

// One number as "%u" reads it: leading blanks, an optional sign, then digits
// without limit, kept modulo 65536 as a 16-bit field keeps them.
bool read_number(std::string_view &text, std::uint16_t &value)
{
    std::size_t i = 0;
    while (i < text.size() && is_scan_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::size_t first_digit = i;
    std::uint16_t number = 0;
    for (; i < text.size() && static_cast<unsigned>(text[i] - '0') < 10; ++i)
        number = static_cast<std::uint16_t>(number * 10u + static_cast<unsigned>(text[i] - '0'));
    if (i == first_digit)
        return false;
    value = negative ? static_cast<std::uint16_t>(0u - number) : number;
    text.remove_prefix(i);
    return true;
}

bool read_literal(std::string_view &text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

void parse_address(site_record &site)
{
    site.zone = site.net = site.node = 0;
    std::string_view text = site.address_text;
    if (read_number(text, site.zone) && read_literal(text, ':') && read_number(text, site.net) &&
        read_literal(text, '/'))
        read_number(text, site.node);
}

void handle_line(run_state &state, std::string_view line)
{
    if (line.find(gateway_keyword) != std::string_view::npos)
        handle_gateway(state, line);
    else if (line.substr(0, site_keyword.size()) == site_keyword)
        handle_site(state, line.substr(site_keyword.size()));
}
