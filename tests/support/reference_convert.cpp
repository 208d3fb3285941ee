/*
 * Drops a UTF-8 mark, cuts the configuration at the first 0x1A byte and splits it at line feeds.
 * Each line is stripped of its comment and then taken as a gateway line, a site line or nothing. A
 * gateway line sets the domain for the sites after it, so the order of lines matters, and sites
 * before the first one get an empty domain. A line that is too long ends the run as a failed read,
 * with the earlier output kept.
 */
#include "reference_convert.hpp"

#include <string>

namespace
{

constexpr std::size_t longest_line = 32767; // with its line feed
constexpr std::size_t longest_field = 63;

// Folds ASCII letters only; other bytes stay as they are, whatever the locale.
std::string lower(std::string_view text)
{
    std::string folded(text);
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// A comment, or a zero byte, ends the text; every carriage return is
// dropped, and the spaces at the end.
std::string text_of(std::string_view line)
{
    std::string text;
    for (char c : line) {
        if (c == ';' || c == '\0')
            break;
        if (c != '\r')
            text += c;
    }
    // Carriage returns are already gone, so "x \r" loses its space too. A tab at the end stays.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// As "%u" reads a number into a 16-bit field: tabs, vertical tabs and form
// feeds before it, a sign, digits without limit.
bool read_number(std::string_view text, std::size_t &at, unsigned &value)
{
    while (at < text.size() && (text[at] == '\t' || text[at] == '\v' || text[at] == '\f'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
    // Reducing at each digit gives the same remainder as reducing once at the end, and cannot
    // overflow: 65537 gives 1.
    unsigned long long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        number = (number * 10 + static_cast<unsigned>(text[at] - '0')) % 65536;
    // "-1" gives 65535; the outer remainder keeps "-0" at 0 instead of 65536.
    value = negative ? (65536 - number) % 65536 : static_cast<unsigned>(number);
    return true;
}

// What follows the third number is not looked at: "2:280/10.5" reads as 2, 280 and 10.
bool read_address(std::string_view text, unsigned number[3])
{
    std::size_t at = 0;
    const char after[] = {':', '/'};
    for (int i = 0; i < 3; ++i) {
        if (!read_number(text, at, number[i]))
            return false;
        if (i < 2 && (at >= text.size() || text[at++] != after[i]))
            return false;
    }
    return true;
}

struct conversion {
    memory_run run;
    std::string domain;
    unsigned long line = 0;

    void ignored(const char *why)
    {
        run.console += "Line " + std::to_string(line) + " ignored: " + why + "\n";
    }

    void gateway(const std::string &text)
    {
        std::size_t at = text.find('@');
        if (at == std::string::npos)
            return ignored("no @ in the gateway line");
        // Counts what follows the first @, inner spaces included. A refused domain leaves the
        // earlier one in force.
        if (text.size() - at - 1 > longest_field)
            return ignored("gateway domain longer than 63 characters");
        domain = lower(text.substr(at + 1));
        run.console += "Gateway: " + domain + "\n";
    }

    void site(const std::string &text)
    {
        std::size_t name_start = text.find_first_not_of(' ', 5);
        if (name_start == std::string::npos)
            return;
        std::size_t name_end = std::min(text.find(' ', name_start), text.size());
        std::string name = lower(text.substr(name_start, name_end - name_start));
        // With no address this is the end of the text, so `read_address` gets an empty view and
        // fails.
        std::size_t address_start = std::min(text.find_first_not_of(' ', name_end), text.size());
        unsigned number[3];
        if (name == "local" || !read_address(std::string_view(text).substr(address_start), number))
            return;
        // Tested after the wrap to 16 bits, so 65536:1/1 is passed over as well, without a
        // message.
        if (number[0] == 0 || number[1] == 0 || number[2] == 0)
            return;
        // Comes after the address checks: a long name with a bad address is passed over silently.
        if (name.size() > longest_field)
            return ignored("site name longer than 63 characters");
        std::string address = std::to_string(number[0]) + ":" + std::to_string(number[1]) + "/" +
                              std::to_string(number[2]);
        run.console += "Site: " + name + std::string(name.size() < 25 ? 25 - name.size() : 0, ' ') +
                       "  Address: " + address + "\n";
        run.map += std::to_string(number[2]) + "=" +
                   (name == "bounce" ? std::string("Ignore") : name + "." + domain) + "\r\n";
    }

    void take(std::string_view line_bytes)
    {
        ++line;
        std::string text = text_of(line_bytes);
        // The word counts anywhere in the text and wins over "site ", but not inside a comment,
        // which is already cut off.
        if (lower(text).find("mapstylelocal") != std::string::npos)
            gateway(text);
        else if (lower(text.substr(0, 5)) == "site ")
            site(text);
    }
};

} // namespace

memory_run reference_convert(std::string_view config)
{
    conversion c;
    c.run.end = conversion_end::all_read;
    auto starts = [&](std::string_view mark) { return config.substr(0, mark.size()) == mark; };
    // The UTF-16 marks end the run before any line is counted.
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        c.run.end = conversion_end::read_failed;
    } else {
        if (starts("\xEF\xBB\xBF"))
            config.remove_prefix(3);
        config = config.substr(0, config.find('\x1a'));
        while (!config.empty()) {
            std::size_t feed = config.find('\n');
            std::string_view line = config.substr(0, feed);
            // The line feed counts; the last line may lack it.
            if (line.size() + (feed == std::string_view::npos ? 0 : 1) > longest_line) {
                // A line of 32766 bytes and its line feed still passes. The refused line is not
                // taken, so `lines` counts only those before it.
                c.run.end = conversion_end::read_failed;
                break;
            }
            c.take(line);
            // A line feed at the very end leaves nothing, so it adds no empty last line.
            config.remove_prefix(feed == std::string_view::npos ? config.size() : feed + 1);
        }
    }
    c.run.lines = c.line;
    return c.run;
}
