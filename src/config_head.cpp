#include "config_head.hpp"

#include <string_view>

#include "run_state.hpp"

namespace
{

constexpr std::string_view site_keyword = "site ";
constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool config_head::feed(const char *data, std::size_t size)
{
    for (std::size_t i = 0; i < size && !seen && !ended; ++i, ++offset) {
        char c = data[i];
        // A UTF-8 byte order mark at the start is skipped, as the reader
        // skips it; the start of one is an ordinary byte.
        if (offset < byte_order_mark.size() && mark_matched == offset) {
            if (c == byte_order_mark[offset]) {
                ++mark_matched;
                continue;
            }
            for (std::size_t k = 0; k < mark_matched; ++k)
                take(byte_order_mark[k]);
        }
        take(c);
    }
    return seen;
}

void config_head::take(char c)
{
    if (c == '\n') {
        column = 0;
        site_start = true;
        digits_only = true;
        record = false;
        in_comment = false;
        keyword_matched = 0;
        return;
    }
    if (c == 26) {
        ended = true;
        return;
    }
    // Every carriage return is dropped wherever it stands.
    if (in_comment || c == '\r')
        return;
    if (c == ';' || c == '\0') {
        in_comment = true;
        return;
    }
    char folded = lower(c);
    if (column < site_keyword.size())
        site_start = site_start && folded == site_keyword[column];
    else if (site_start && c != ' ')
        seen = true; // a site line, with a name after the keyword
    record = record || (digits_only && column > 0 && c == '=');
    digits_only = digits_only && c >= '0' && c <= '9';
    // The keyword has no letter twice at its start: a mismatch starts over.
    if (folded == gateway_keyword[keyword_matched])
        ++keyword_matched;
    else
        keyword_matched = folded == gateway_keyword[0] ? 1 : 0;
    if (keyword_matched == gateway_keyword.size()) {
        seen = seen || !record;
        keyword_matched = 0;
    }
    ++column;
}
