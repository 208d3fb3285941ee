#include "directives.hpp"

#include <cstring>

#include "messages.hpp"
#include "node_map.hpp"
#include "plain_fields.hpp"

static_assert(msg::number_in(msg::name_too_long) == field_limit);
static_assert(msg::number_in(msg::domain_too_long) == field_limit);

namespace
{

constexpr std::string_view site_keyword = "site ";

// Four bytes as one number, in the machine's order.
std::uint32_t load_four(const char *p)
{
    std::uint32_t four;
    std::memcpy(&four, p, sizeof four);
    return four;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` begins with `word`, which is in lower case, in any case.
bool begins_with(const char *text, std::size_t size, std::string_view word)
{
    if (size < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[i]) != word[i])
            return false;
    return true;
}

bool holds_keyword(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i)
        if (begins_with(line.data() + i, line.size() - i, gateway_keyword))
            return true;
    return false;
}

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

// A name or domain goes out in lower case: only its own letters are folded.
void fold_copy(char *to, const char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        to[i] = lower(text[i]);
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
    std::string_view domain = line;
    domain.remove_prefix(at + 1);
    if (domain.size() > field_limit) {
        report_ignored(state, msg::domain_too_long);
        return;
    }
    text_field &field = state.gateway_domain;
    fold_copy(field.text, domain.data(), domain.size());
    field.length = domain.size();
    state.console.put(msg::gateway);
    state.console.put(std::string_view(field.text, field.length));
    state.console.end_line();
}

// The rules of a site line once its name is read.
// `name` is folded, and cut to field_limit + 1 bytes where `name_size` is
// longer; field_limit + 1 bytes of it may be read.
void take_site(run_state &state, std::string_view name, std::size_t name_size,
               const site_address &address)
{
    if (name == "local")
        return;
    // Configurations list sites of other networks too, without a full
    // address: those are skipped without a word.
    if (address.zone == 0 || address.net == 0 || address.node == 0)
        return;
    if (name_size > field_limit) {
        report_ignored(state, msg::name_too_long);
        return;
    }
    write_site(state.console, state.node_map, name, address.printed, state.gateway_domain);
}

void handle_site(run_state &state, std::string_view fields)
{
    const char *end = fields.data() + fields.size();
    const char *name = skip_spaces(fields.data(), end);
    const char *name_end = field_end(name, end);
    const char *address_text = skip_spaces(name_end, end);
    std::size_t name_size = static_cast<std::size_t>(name_end - name);
    char folded[name_room];
    std::size_t kept = std::min(name_size, name_room);
    fold_copy(folded, name, kept);
    // The address runs to the next space, where its reading stops anyway.
    std::string_view text(address_text, static_cast<std::size_t>(end - address_text));
    site_address address = state.general_only ? parse_address_general(text) : parse_address(text);
    take_site(state, std::string_view(folded, kept), name_size, address);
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
    printed_address &printed = site.printed;
    char *to = format_number(printed.text, site.zone);
    *to++ = ':';
    to = format_number(to, site.net);
    *to++ = '/';
    printed.length = static_cast<std::size_t>(format_number(to, site.node) - printed.text);
    printed.node_length =
        static_cast<std::size_t>(format_number(printed.node, site.node) - printed.node);
    return site;
}

site_address parse_address(std::string_view text)
{
    // One object returned on every road, so that it is made in place, not
    // assembled and then copied.
    site_address site;
    if (plain_fields::plain_address_end(text.data(), site.printed) == nullptr) {
        site = parse_address_general(text);
        return site;
    }
    // Plain numbers read the general way as they do the plain way.
    const char *p = read_number(text.data(), site.zone);
    p = read_number(p + 1, site.net);
    read_number(p + 1, site.node);
    return site;
}

void handle_line(run_state &state, std::string_view line)
{
    if (state.input.marked() && holds_keyword(line))
        handle_gateway(state, line);
    else if (begins_with(line.data(), line.size(), site_keyword)) {
        line.remove_prefix(site_keyword.size());
        handle_site(state, line);
    }
}

// The common lines, read once as they are in the file: a comment, an empty
// line, and a site with a plain address, its name folded as it is read.
// Anything else, or anything the normalising could change, is left to the
// general way (false), before any of it is written out.
bool handle_plain_line(run_state &state, std::string_view raw)
{
    const char *p = raw.data();
    // A line feed follows the line, and no test below passes it. The four
    // letters are compared at once: the bit 0x20 folds a letter, and turns
    // no other byte into one.
    if ((load_four(p) | 0x20202020u) != load_four("site") || p[4] != ' ')
        return raw.empty() || *p == ';' || (raw.size() == 1 && *p == '\r');
    p += site_keyword.size();
    while (*p == ' ')
        ++p;
    // The name ends at a space, or where the text ends: at a comment, a
    // zero byte, the line's end or a carriage return. Other control bytes,
    // a tab among them, and a name too long for the field are left to the
    // general way.
    char folded[name_room];
    const char *name = p;
    std::size_t name_size = plain_fields::fold_name(folded, name);
    if (name_size == name_room)
        return false;
    p += name_size;
    if (*p != ' ') {
        // No address: nothing to do, unless a carriage return inside the
        // line is dropped and the text goes on.
        return *p == ';' || *p == '\0' || *p == '\n' || (*p == '\r' && p[1] == '\n');
    }
    while (*p == ' ')
        ++p;
    printed_address address;
    const char *after = plain_fields::plain_address_end(p, address);
    // A carriage return dropped after the address could join more digits
    // to it.
    if (after == nullptr || (*after == '\r' && after[1] != '\n'))
        return false;
    // A plain address is a full one, and the name fits: only the rule for
    // the gateway itself is left.
    std::string_view folded_name(folded, name_size);
    if (folded_name != "local")
        write_site(state.console, state.node_map, folded_name, address, state.gateway_domain);
    return true;
}
