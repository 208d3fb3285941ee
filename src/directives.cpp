#include "directives.hpp"

#include <cstring>

#include "messages.hpp"
#include "node_map.hpp"

static_assert(msg::number_in(msg::name_too_long) == field_limit);
static_assert(msg::number_in(msg::domain_too_long) == field_limit);

namespace
{

constexpr std::string_view gateway_keyword = "mapstylelocal";
constexpr std::string_view site_keyword = "site ";

// The zero after the line stops it at the end.
const char *skip_spaces(const char *p)
{
    while (*p == ' ')
        ++p;
    return p;
}

const char *field_end(const char *p, const char *end)
{
    auto space = static_cast<const char *>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
    return space != nullptr ? space : end;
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
    const char *name = skip_spaces(fields.data());
    const char *name_end = field_end(name, end);
    const char *address_text = skip_spaces(name_end);
    std::string_view site_name(name, static_cast<std::size_t>(name_end - name));
    // The address runs to the next space, where its reading stops anyway.
    site_address address =
        parse_address(std::string_view(address_text, static_cast<std::size_t>(end - address_text)));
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

// Where a number ends in the line, nullptr when there is none, and where the
// value printed at the place given ends.
struct number_read {
    const char *text_end;
    char *printed_end;
};

// One number as "%u" reads it: blanks, an optional sign, then digits without
// limit, kept modulo 65536 as a 16-bit field keeps them. The zero that ends
// the line stops it as any other character that does not fit. The value is
// printed at `to` as the report prints it. Inline, as every site line reads
// three.
inline number_read read_number(const char *p, std::uint16_t &value, char *to)
{
    bool negative = false;
    if (!is_digit(*p)) {
        while (*p == '\t' || *p == '\v' || *p == '\f')
            ++p;
        if (*p == '-' || *p == '+')
            negative = *p++ == '-';
        if (!is_digit(*p))
            return {nullptr, to};
    }
    // Most numbers are written as they are printed, up to four digits without
    // a sign or a leading zero: their digits are copied as they are read.
    constexpr std::size_t copied = 4;
    const char *digits = p;
    unsigned number = 0;
    std::size_t count = 0;
    for (; count < copied && is_digit(digits[count]); ++count) {
        to[count] = digits[count];
        number = number * 10 + static_cast<unsigned>(digits[count] - '0');
    }
    // Unsigned arithmetic wraps modulo 2^32, which keeps the value modulo 65536.
    for (p = digits + count; is_digit(*p); ++p)
        number = number * 10 + static_cast<unsigned>(*p - '0');
    value = static_cast<std::uint16_t>(negative ? 0u - number : number);
    // More digits, a minus sign or a leading zero print otherwise.
    bool as_written = p == digits + count && !negative && (count == 1 || *digits != '0');
    return {p, as_written ? to + count : format_number(to, value)};
}

} // namespace

site_address parse_address(std::string_view text)
{
    static_assert(address_room >= 3 * max_digits<std::uint16_t> + 2);
    site_address site;
    char *printed = site.printed;
    number_read zone = read_number(text.data(), site.zone, printed);
    if (zone.text_end == nullptr || *zone.text_end != ':')
        return site;
    *zone.printed_end = ':';
    number_read net = read_number(zone.text_end + 1, site.net, zone.printed_end + 1);
    if (net.text_end == nullptr || *net.text_end != '/')
        return site;
    *net.printed_end = '/';
    char *node_start = net.printed_end + 1;
    number_read node = read_number(net.text_end + 1, site.node, node_start);
    if (node.text_end == nullptr)
        return site;
    site.node_offset = static_cast<std::size_t>(node_start - printed);
    site.length = static_cast<std::size_t>(node.printed_end - printed);
    return site;
}

void handle_line(run_state &state, std::string_view line)
{
    if (line.find(gateway_keyword) != std::string_view::npos)
        handle_gateway(state, line);
    else if (line.substr(0, site_keyword.size()) == site_keyword)
        handle_site(state, line.substr(site_keyword.size()));
}
