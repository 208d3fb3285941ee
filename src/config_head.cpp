#include "config_head.hpp"

#include <string_view>

#include "run_state.hpp"

namespace
{

constexpr std::string_view site_keyword = "site ";
constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

} // namespace

bool config_head::feed(const char *data, std::size_t size)
{
    for (const char *end = data + size; data < end && !seen && !ended; ++data, ++offset) {
        // A UTF-8 byte order mark at the start is skipped, as the reader
        // skips it.
        if (offset < 3 && *data == byte_order_mark[offset] && mark_matched == offset)
            ++mark_matched;
        else
            take(*data);
    }
    return seen;
}

void config_head::take(char c)
{
    if (c == '\n') {
        line = line_state{};
        return;
    }
    ended = c == 26;
    // Every carriage return is dropped wherever it stands.
    if (ended || line.in_comment || c == '\r')
        return;
    line.in_comment = c == ';' || c == '\0';
    if (line.in_comment)
        return;
    // The bit 0x20 folds a letter, and makes no other byte a letter or a
    // space: the keywords are matched in any case with it.
    char folded = static_cast<char>(c | 0x20);
    if (line.column < site_keyword.size())
        line.site_start = line.site_start && folded == site_keyword[line.column];
    else
        seen = seen || (line.site_start && c != ' '); // a site line, with a name
    // A record, a number and "=", is no line of a configuration, whatever
    // its domain holds: the rest of it is passed over as a comment is.
    line.in_comment = line.digits_only && line.column > 0 && c == '=';
    line.digits_only = line.digits_only && c >= '0' && c <= '9';
    // The keyword has no letter twice at its start: a mismatch starts over.
    if (folded == gateway_keyword[line.keyword_matched])
        ++line.keyword_matched;
    else
        line.keyword_matched = folded == gateway_keyword[0] ? 1 : 0;
    seen = seen || line.keyword_matched == gateway_keyword.size();
    ++line.column;
}
