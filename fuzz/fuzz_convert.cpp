// Feeds arbitrary bytes through the reader, the interpreter and the writers,
// in memory, and checks what must hold for every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "memory_run.hpp"
#include "reference_convert.hpp"
#include "run_state.hpp"

namespace
{

struct output {
    std::string console;
    std::string map;
};

// The piece size caps how many bytes one read may return, so the same configuration can be run
// with its lines cut at different places.
output convert(std::string_view config, std::size_t piece)
{
    memory_run_options options;
    options.piece = piece;
    // Small buffers: quick to set up, and often flushed.
    options.buffer = 4096;
    memory_run run = convert_in_memory(config, options);
    return {run.console, run.map};
}

// Aborts instead of using assert, so the checks hold with NDEBUG too and the fuzzer records the
// input as a crash.
void require(bool holds)
{
    if (!holds)
        std::abort();
}

// The views point into the caller's text, which must outlive them. Empty text gives no lines;
// "a\nb\n" gives "a" and "b", while "a\nb" aborts at the unended "b".
std::vector<std::string_view> split(std::string_view text, std::string_view end)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t n = text.find(end);
        require(n != std::string_view::npos); // every line is ended
        lines.push_back(text.substr(0, n));
        text.remove_prefix(n + end.size());
    }
    return lines;
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool all_digits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A number of an accepted address as it is printed: 1 to 65535, no leading
// zero.
bool printed_number(std::string_view text)
{
    // Five digits at most keep the sum below within 99999, so it can't overflow; 65536 gets this
    // far and fails the last comparison.
    if (text.empty() || text.size() > 5 || text[0] == '0' || !all_digits(text))
        return false;
    unsigned value = 0;
    for (char c : text)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value <= 65535;
}

struct site_line {
    std::string_view name;
    std::string_view node;
};

// "Site: NAME  Address: Z:N/F", the name padded to 25 and free of spaces.
site_line read_site_line(std::string_view line)
{
    line.remove_prefix(6);
    std::size_t name_end = line.find(' ');
    require(name_end != std::string_view::npos && name_end <= field_limit);
    site_line site{line.substr(0, name_end), {}};
    std::size_t address = line.find("  Address: ", name_end);
    // Only the last two spaces before "Address" match, so the padding is measured exactly: "Home"
    // ends at 4 and the match must be at 25, while a name of 30 bytes puts it at 30.
    require(address == std::max<std::size_t>(name_end, 25));
    std::string_view numbers = line.substr(address + 11);
    std::size_t colon = numbers.find(':'), slash = numbers.find('/');
    // The colon must come first, or the length slash - colon - 1 below would wrap round.
    require(colon != std::string_view::npos && slash != std::string_view::npos && colon < slash);
    require(printed_number(numbers.substr(0, colon)) &&
            printed_number(numbers.substr(colon + 1, slash - colon - 1)));
    // Takes all the rest of the line, so a point, as in "5.1", or anything else after the node
    // fails the digit test.
    site.node = numbers.substr(slash + 1);
    require(printed_number(site.node));
    return site;
}

// The console output says what the map must hold: one record for each site line, in the same
// order.
void check(const output &out)
{
    std::vector<site_line> sites;
    for (std::string_view line : split(out.console, "\n")) {
        if (starts_with(line, "Site: "))
            sites.push_back(read_site_line(line));
        else if (starts_with(line, "Gateway: "))
            require(line.size() - 9 <= field_limit);
        else
            require(starts_with(line, "Line "));
    }
    std::vector<std::string_view> records = split(out.map, "\r\n");
    // Equal counts also keep sites[i] in range in the loop.
    require(records.size() == sites.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string_view record = records[i];
        // The split stops only at the pair CR LF, so a lone one of either would still be inside a
        // record.
        require(record.find_first_of("\r\n") == std::string_view::npos);
        std::size_t equals = record.find('=');
        require(equals != std::string_view::npos);
        require(record.substr(0, equals) == sites[i].node);
        std::string_view value = record.substr(equals + 1);
        if (sites[i].name == "bounce") {
            require(value == "Ignore");
        } else {
            require(starts_with(value, sites[i].name));
            // The size is tested first, so the index stays inside the value. For the site "Home",
            // "Home.example.org" passes, with 11 bytes after the point held to the limit.
            require(value.size() > sites[i].name.size() && value[sites[i].name.size()] == '.');
            require(value.size() - sites[i].name.size() - 1 <= field_limit);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view config(reinterpret_cast<const char *>(data), size);
    // One more than the size, so that the piece never cuts a read short and isn't zero for empty
    // input, which would read as the end of the data.
    output whole = convert(config, size + 1);
    check(whole);
    // The same bytes, read in small pieces, give the same output; and so
    // does the reference, the conversion said plainly.
    output pieces = convert(config, 1 + size % 13);
    require(pieces.console == whole.console && pieces.map == whole.map);
    memory_run reference = reference_convert(config);
    require(reference.console == whole.console && reference.map == whole.map);
    return 0;
}
