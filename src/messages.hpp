// Every text the program prints, without its line end. A message with a name
// or a number in it is the part before it and the part after it.
#ifndef TALWICK_MESSAGES_HPP
#define TALWICK_MESSAGES_HPP

#include <cstddef>
#include <string_view>

namespace msg
{

// Holds the wording as compile-time views, so that other code can use a text's length and its
// numbers as constants, not only print it. The pieces carry their own blanks and colons and are
// meant to be joined directly around a name or number. The lengths of `site` and `address` enter
// the line room that node_map.cpp reserves, and number_in reads a limit back out of a text.
constexpr std::string_view title = "TALWICK - BREX/MORLAN Interfacing Utility";
constexpr std::string_view notice_before = "Version ";
constexpr std::string_view notice_after = " - node map from gateway site lines";
constexpr std::string_view usage = "Usage: TALWICK brex-file morlan.em";
constexpr std::string_view help_config = "  brex-file   the gateway configuration to read";
constexpr std::string_view help_map =
    "  morlan.em   the node map to write, replaced only by a complete one";
constexpr std::string_view help_more = "See talwick(1) and the README for more.";
constexpr std::string_view help_readme = "See the README for more.";
constexpr std::string_view cannot_open_input = "Cannot open the input file ";
constexpr std::string_view cannot_read_input = "Cannot read the input file ";
constexpr std::string_view cannot_open_output = "Cannot open the output file ";
constexpr std::string_view cannot_write_output = "Cannot write the output file ";
constexpr std::string_view cannot_replace_output = "Cannot replace the output file ";
constexpr std::string_view is_the_input = ": it is the input file";
constexpr std::string_view too_long_line = ": line ";
constexpr std::string_view too_long_length = " is longer than 32767 bytes";
constexpr std::string_view utf16_text = ": it is UTF-16 text, save it as ANSI or UTF-8";
constexpr std::string_view is_a_configuration = ": it is a gateway configuration";
constexpr std::string_view is_a_directory = ": it is a directory";
constexpr std::string_view is_read_only = ": it is read-only";
constexpr std::string_view invalid_name = ": not a name a file can have";
constexpr std::string_view disk_full = ": the disk is full";
constexpr std::string_view quota_used_up = ": the disk quota is used up";
constexpr std::string_view io_error = ": an input/output error";
constexpr std::string_view file_too_large = ": the file is too large";
constexpr std::string_view too_many_files = ": too many files are open";
constexpr std::string_view not_allowed = ": not allowed";
constexpr std::string_view name_too_long_here = ": the name is too long";
constexpr std::string_view new_map_kept = ": the new map is kept in ";
constexpr std::string_view cannot_delete = "Cannot delete the file ";
constexpr std::string_view left_behind = ": it is left behind";
constexpr std::string_view no_memory = "Cannot run: not enough memory";
constexpr std::string_view internal_fault = "Cannot go on: a fault in talwick itself";
constexpr std::string_view gateway = "Gateway: ";
constexpr std::string_view site = "Site: ";
// Its 11 characters count in report_room: 6 for `site`, then 63 + 11 + 24 = 98 as the largest
// case, 104 in all. A longer label raises that sum, which a static_assert holds within
// out_buffer::longest_line.
constexpr std::string_view address = "  Address: ";
constexpr std::string_view line = "Line ";
// The 63 is plain text and does not follow field_limit: changing one means changing the other.
constexpr std::string_view name_too_long = " ignored: site name longer than 63 characters";
constexpr std::string_view domain_too_long = " ignored: gateway domain longer than 63 characters";
constexpr std::string_view no_at_sign = " ignored: no @ in the gateway line";
constexpr std::string_view done = "Done d00d!";

// The first number in `text`, so that a limit a message states can be tied
// to the constant that sets it.
constexpr unsigned long number_in(std::string_view text)
{
    // Stops at the first digit, so a limit must be the first number in its message. A text without
    // digits runs to its end and gives 0.
    std::size_t i = 0;
    while (i < text.size() && (text[i] < '0' || text[i] > '9'))
        ++i;
    unsigned long value = 0;
    // Ends at the first character that is no digit: " is longer than 32767 bytes" builds 3, 32,
    // 327, 3276, 32767 and stops at the blank. Nothing guards against overflow, so a number must
    // fit an unsigned long.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
    return value;
}

} // namespace msg

#endif
