#include "directives.hpp"

#include <cstdint>
#include <cstring>

#include "ascii_case.hpp"
#include "field_scan.hpp"
#include "line_look.hpp"
#include "messages.hpp"
#include "node_map.hpp"

static_assert(msg::number_in(msg::name_too_long) == field_limit);
static_assert(msg::number_in(msg::domain_too_long) == field_limit);

namespace
{

constexpr std::string_view site_keyword = "site ";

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

// What parse_address_general says of the address at `text`.
site_address read_address(const char *text)
{
    static_assert(address_room >= 3 * max_digits<std::uint16_t> + 2);
    static_assert(node_room >= max_digits<std::uint16_t>);
    site_address site;
    const char *p = read_number(text, site.zone);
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

// The text ends at a comment, a zero byte, or the line's end: its line feed,
// or the carriage return before it, the only one a line read as it is has.
bool ends_text(char c)
{
    return c == ';' || c == '\0' || c == '\n' || c == '\r';
}

// Whether the text ends at `p`: at a comment, a zero byte, the line feed, or
// the carriage return before it (a line feed is only ever the line's own, and
// a zero follows a normalised line). A processor that compares 16 bytes at
// once also runs ahead on its guess of each branch: there the four tests are
// one test of bits, where each of them would be a guess, as whether a
// comment follows an address is as likely as not. The 386 of DOS guesses
// nothing, and shifts a word of 64 bits slowly: the plain tests are cheaper
// there.
bool text_over(const char *p)
{
    if constexpr (!sixteen_at_once)
        return ends_text(p[0]) && (p[0] != '\r' || p[1] == '\n');
    auto c = static_cast<unsigned char>(p[0]);
    std::uint64_t stops = std::uint64_t(1) << '\0' | std::uint64_t(1) << '\n' |
                          std::uint64_t(1) << ';' | std::uint64_t(p[1] == '\n') << '\r';
    return c < 64 && (stops >> c & 1) != 0;
}

// The rest of a name that holds a control byte, a tab among them, or that
// is longer than its room, a byte at a time, from `size` on: folded as far
// as the room goes. Returns its whole size.
std::size_t finish_name(char *folded, const char *name, std::size_t size)
{
    for (; name[size] != ' ' && !ends_text(name[size]); ++size)
        if (size < name_room)
            folded[size] = lower(name[size]);
    return size;
}

// A site line from after its keyword to `end`, where its line feed or the
// zero after its text is: the name, to a space or the text's end, then the
// address, and the rules for both. The line is looked at for a keyword or a
// carriage return inside only where either may be: in a name long enough to
// hold the keyword, where the name ends, and from the address on; should
// one be there, false, with nothing done, for the line to be normalised
// first.
bool read_site(run_state &state, const char *fields, const char *end)
{
    const char *name = field_scan::skip_spaces(fields);
    char folded[name_room];
    std::size_t name_size = field_scan::fold_name(folded, name);
    const char *after = name + name_size;
    // Nearly every name ends at a space, within its room.
    if (*after != ' ' || name_size == name_room) {
        if (name_size == name_room || !ends_text(*after)) {
            name_size = finish_name(folded, name, name_size);
            after = name + name_size;
        }
        if (*after == '\r' && after + 1 != end)
            return false;
    }
    if (name_size >= gateway_keyword.size() && line_look::needs_normalising(name, name_size + 1))
        return false;
    if (*after != ' ')
        return true;
    const char *text = field_scan::skip_spaces(after);
    // A common address is a full one and prints as it is written: its
    // numbers need no value; and it holds neither a keyword nor a carriage
    // return. Configurations list sites of other networks too, without a
    // full address: those are skipped without a word. A common address
    // fills the whole of `printed`, which then needs no clearing first.
    printed_address printed;
    const char *rest = field_scan::common_address_end(text, printed);
    if (rest == nullptr) {
        if (line_look::needs_normalising(text, static_cast<std::size_t>(end - text)))
            return false;
        site_address site = read_address(text);
        if (site.zone == 0 || site.net == 0 || site.node == 0)
            return true;
        printed = site.printed;
    } else {
        // Nearly always only a point and spaces follow, then a comment or
        // the line's end, and nothing is left to look at. Which of the two
        // is as likely one way as the other: the tests are made as one, so
        // that a guess is needed only for the rare line that holds more.
        rest = field_scan::skip_point_and_spaces(rest);
        if (!text_over(rest) &&
            line_look::needs_normalising(rest, static_cast<std::size_t>(end - rest)))
            return false;
    }
    if (field_scan::is_word(folded, name_size, "local"))
        return true;
    if (name_size > field_limit) {
        report_ignored(state, msg::name_too_long);
        return true;
    }
    write_site(state.console, state.output, std::string_view(folded, name_size), printed,
               state.gateway_domain);
    return true;
}

// A line feed or a zero follows the line, and no test here passes it. The
// four letters are compared at once: the bit 0x20 folds a letter, and turns
// no other byte into one.
bool is_site_line(const char *p)
{
    using field_scan::load_word;
    return (load_word<std::uint32_t>(p) | 0x20202020u) == load_word<std::uint32_t>("site") &&
           p[4] == ' ';
}

} // namespace

site_address parse_address_general(std::string_view text)
{
    return read_address(text.data());
}

site_address parse_address(std::string_view text)
{
    // One object returned on every road, so that it is made in place, not
    // assembled and then copied.
    site_address site;
    if (field_scan::common_address_end(text.data(), site.printed) == nullptr) {
        site = read_address(text.data());
        return site;
    }
    // Common numbers read the general way as they do the common way.
    const char *p = read_number(text.data(), site.zone);
    p = read_number(p + 1, site.net);
    read_number(p + 1, site.node);
    return site;
}

// Every line comes this way, as the file has it. A site line is read as it
// is, unless it turns out to hold the keyword or a carriage return inside;
// any other line matters only then. Those few are normalised first, and
// then a gateway line is one that holds the keyword, and a site line goes
// the same way as before, now that it has neither.
void handle_line(run_state &state, std::string_view raw)
{
    const char *p = raw.data();
    if (is_site_line(p)) {
        if (read_site(state, p + site_keyword.size(), p + raw.size()))
            return;
    } else if (*p == ';' || !line_look::needs_normalising(p, raw.size())) {
        return;
    }
    std::string_view text = state.input.normalise(raw);
    if (line_look::holds_keyword(text.data(), text.size()))
        handle_gateway(state, text);
    else if (is_site_line(text.data()))
        read_site(state, text.data() + site_keyword.size(), text.data() + text.size());
}
