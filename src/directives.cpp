#include "directives.hpp"

#include <cstring>

#include "messages.hpp"
#include "node_map.hpp"

static_assert(msg::number_in(msg::name_too_long) == field_limit);
static_assert(msg::number_in(msg::domain_too_long) == field_limit);

namespace
{

constexpr std::string_view site_keyword = "site ";

const char *skip_spaces(const char *p, const char *end)
{
    while (p < end && *p == ' ')
        ++p;
    return p;
}

// A name is a few letters: a plain loop costs less than a call to search.
const char *field_end(const char *p, const char *end)
{
    while (p < end && *p != ' ')
        ++p;
    return p;
}

void report_ignored(run_state &state, std::string_view why)
{
    out_buffer &out = state.console;
    char *p = out.start_line(msg::line.size() + max_digits<unsigned long> + why.size());
    p = copy_text(p, msg::line);
    p = format_number(p, state.input.line_number());
    out.finish_line(copy_text(p, why));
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
    text_field &field = state.gateway_domain;
    field.length = domain.copy(field.text, field_limit);
    state.console.put(msg::gateway);
    state.console.put(domain);
    state.console.end_line();
}

void handle_site(run_state &state, std::string_view fields)
{
    const char *end = fields.data() + fields.size();
    const char *name = skip_spaces(fields.data(), end);
    const char *name_end = field_end(name, end);
    const char *address_text = skip_spaces(name_end, end);
    std::string_view site_name(name, static_cast<std::size_t>(name_end - name));
    // The address runs to the next space, where its reading stops anyway.
    std::string_view text(address_text, static_cast<std::size_t>(end - address_text));
    site_address address = state.general_only ? parse_address_general(text) : parse_address(text);
    if (site_name == "local")
        return;
    // Configurations list sites of other networks too, without a full
    // address: those are skipped without a word.
    if (address.zone == 0 || address.net == 0 || address.node == 0)
        return;
    if (site_name.size() > field_limit) {
        report_ignored(state, msg::name_too_long);
        return;
    }
    report_site(state.console, site_name, address);
    write_map_record(state.node_map, site_name, address, state.gateway_domain);
}

bool is_digit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// One number as "%u" reads it: blanks, an optional sign, then digits without
// limit, kept modulo 65536 as a 16-bit field keeps them. What ends the line
// stops it as any other character that does not fit. Returns where
// the number ends, or nullptr when there is none.
const char *read_number(const char *p, std::uint16_t &value)
{
    while (*p == '\t' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (!is_digit(*p))
        return nullptr;
    // Unsigned arithmetic wraps modulo 2^32, which keeps the value modulo 65536.
    unsigned number = 0;
    for (; is_digit(*p); ++p)
        number = number * 10 + static_cast<unsigned>(*p - '0');
    value = static_cast<std::uint16_t>(negative ? 0u - number : number);
    return p;
}

// One to four digits, the first not 0, and no digit after them: a number
// that prints as it is written. Returns where it ends, or nullptr.
const char *read_plain_number(const char *p, std::uint16_t &value)
{
    if (!is_digit(*p) || *p == '0')
        return nullptr;
    unsigned number = static_cast<unsigned>(*p++ - '0');
    for (int i = 1; i < 4 && is_digit(*p); ++i)
        number = number * 10 + static_cast<unsigned>(*p++ - '0');
    if (is_digit(*p))
        return nullptr;
    value = static_cast<std::uint16_t>(number);
    return p;
}

} // namespace

site_address parse_address_general(std::string_view text)
{
    static_assert(address_room >= 3 * max_digits<std::uint16_t> + 2);
    static_assert(node_room >= max_digits<std::uint16_t>);
    site_address site;
    const char *p = read_number(text.data(), site.zone);
    if (p == nullptr || *p != ':')
        return site;
    p = read_number(p + 1, site.net);
    if (p == nullptr || *p != '/')
        return site;
    p = read_number(p + 1, site.node);
    if (p == nullptr)
        return site;
    char *to = format_number(site.printed, site.zone);
    *to++ = ':';
    to = format_number(to, site.net);
    *to++ = '/';
    site.length = static_cast<std::size_t>(format_number(to, site.node) - site.printed);
    site.node_length =
        static_cast<std::size_t>(format_number(site.node_digits, site.node) - site.node_digits);
    return site;
}

// Nearly every address is written as 2:280/10 is: three numbers of one to
// four digits, no sign, no blank, no leading zero. Such an address prints as
// it is written, so its text is copied whole, a fixed size, and only its
// values are worked out. Any other goes the general way.
site_address parse_address(std::string_view text)
{
    // One object returned on every road, so that it is made in place, not
    // assembled and then copied.
    site_address site;
    const char *start = text.data();
    const char *p = read_plain_number(start, site.zone);
    if (p != nullptr && *p == ':')
        p = read_plain_number(p + 1, site.net);
    else
        p = nullptr;
    const char *node = p != nullptr && *p == '/' ? p + 1 : nullptr;
    p = node != nullptr ? read_plain_number(node, site.node) : nullptr;
    if (p == nullptr) {
        site = parse_address_general(text);
        return site;
    }
    static_assert(address_room <= line_slack && node_room <= line_slack);
    std::memcpy(site.printed, start, address_room);
    std::memcpy(site.node_digits, node, node_room);
    site.length = static_cast<std::size_t>(p - start);
    site.node_length = static_cast<std::size_t>(p - node);
    return site;
}

void handle_line(run_state &state, std::string_view line)
{
    if (state.input.marked() && line.find(gateway_keyword) != std::string_view::npos)
        handle_gateway(state, line);
    else if (line.substr(0, site_keyword.size()) == site_keyword)
        handle_site(state, line.substr(site_keyword.size()));
}
