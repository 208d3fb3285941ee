#include "field_scan.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "directives.hpp"
#include "harness.hpp"
#include "line_look.hpp"

namespace
{

// Every form of the name's fold and the address's check runs here, on every
// machine: the 32-bit word and the byte forms that the 386 of DOS runs, so
// that a fault in them fails on the host, not only under DOSBox.
using name_form = std::size_t (*)(char *, const char *);
using address_form = const char *(*)(const char *, printed_address &);
using spaces_form = const char *(*)(const char *);
using look_form = bool (*)(const char *, std::size_t);

// A form of a look, by the name its tests are called.
template <typename Form>
struct named {
    const char *what;
    Form form;
};

using named_name_form = named<name_form>;
using named_address_form = named<address_form>;
using named_spaces_form = named<spaces_form>;
using named_look_form = named<look_form>;

std::vector<named_name_form> name_forms()
{
    std::vector<named_name_form> forms{
        {"words_of_64_bits", field_scan::fold_name_by_words<std::uint64_t>},
        {"words_of_32_bits", field_scan::fold_name_by_words<std::uint32_t>}};
    if (sixteen_at_once)
        forms.push_back({"16_bytes_at_once", field_scan::fold_name_by_16});
    return forms;
}

// The byte form of a look, and its 16-byte form where the machine has it.
template <typename Form>
std::vector<named<Form>> byte_and_16_forms(Form bytes, Form sixteen)
{
    std::vector<named<Form>> forms{{"bytes", bytes}};
    if (sixteen_at_once)
        forms.push_back({"16_bytes_at_once", sixteen});
    return forms;
}

std::vector<named_address_form> address_forms()
{
    return byte_and_16_forms(field_scan::common_address_end_by_bytes,
                             field_scan::common_address_end_by_16);
}

template <typename Form>
std::string form_name(const testing::TestParamInfo<Form> &info)
{
    return info.param.what;
}

// The text as the reader leaves a line: bytes past it that the forms may
// read, here 'x', which would go on any name.
std::string with_slack(std::string_view text)
{
    return std::string(text) + std::string(name_room + line_slack, 'x');
}

// What a name is, said plainly: the bytes up to a space, a control byte or
// a semicolon, each letter folded; name_room when none is found.
std::string plain_name(const char *p)
{
    std::string name;
    for (std::size_t i = 0; i < name_room; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c <= ' ' || c == ';')
            return name;
        name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return std::string(name_room, '*');
}

struct name_row {
    std::string text;
    std::string name; // folded; name_room stars for no end found
};

const std::string letters63(63, 'Q');

const name_row name_rows[] = {
    {" Alpha", ""},
    {"Alpha 2:280/10", "alpha"},
    {"GAMMA;x", "gamma"},
    {"AZaz@[`{09/:<\x7f ", "azaz@[`{09/:<\x7f"},
    {"\x80\xc1\xff\xda\xc0Z\t", "\x80\xc1\xff\xda\xc0z"},
    {"ab\rc", "ab"},
    {std::string("ab\0c", 4), "ab"},
    {"abc\n", "abc"},
    {"abc\x1f", "abc"},
    {"abcdefghijklmno p", "abcdefghijklmno"},
    {"ABCDEFGHIJKLMNOP q", "abcdefghijklmnop"},
    {"abcdefghijklmnopq r", "abcdefghijklmnopq"},
    {letters63 + " x", std::string(63, 'q')},
    {letters63 + "Q x", std::string(name_room, '*')},
};

class fold_name : public testing::TestWithParam<named_name_form>
{
};

TEST_P(fold_name, finds_and_folds_every_row)
{
    for (const name_row &row : name_rows) {
        std::string text = with_slack(row.text);
        char to[name_room];
        std::size_t size = GetParam().form(to, text.data());
        if (row.name.size() == name_room) {
            EXPECT_EQ(size, name_room) << testing::PrintToString(row.text);
            continue;
        }
        EXPECT_EQ(std::string_view(to, size), row.name) << testing::PrintToString(row.text);
    }
}

// Names of letters and edge bytes, from a byte or two to past the field.
TEST_P(fold_name, finds_what_a_plain_look_finds)
{
    const char edge_bytes[] = "AZaz@[`{09/:;< !\x1f\x7f\x80\xc1\xff\t\r\n";
    std::mt19937 random(64);
    for (int round = 0; round < 20000; ++round) {
        char text[name_room + line_slack];
        unsigned edges = 2 + static_cast<unsigned>(round % 50);
        for (char &c : text)
            c = random() % edges == 0 ? edge_bytes[random() % (sizeof edge_bytes - 1)]
                                      : static_cast<char>('A' + random() % 58);
        std::string want = plain_name(text);
        char to[name_room];
        std::size_t size = GetParam().form(to, text);
        if (want.size() == name_room)
            ASSERT_EQ(size, name_room) << "round " << round;
        else
            ASSERT_EQ(std::string_view(to, size), want) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(field_scan, fold_name, testing::ValuesIn(name_forms()),
                         form_name<named_name_form>);

struct address_row {
    std::string text;
    const char *printed; // nullptr where the address is no common one
    const char *node;
};

const address_row address_rows[] = {
    {"2:280/10", "2:280/10", "10"},
    {"2:280/12.5 ;x", "2:280/12", "12"},
    {"9999:9999/9999 ", "9999:9999/9999", "9999"},
    {"1:1/1\r\n", "1:1/1", "1"},
    {"1:2/3 4:5/6", "1:2/3", "3"},
    {"12345:1/1", nullptr, nullptr},
    {"1:12345/1", nullptr, nullptr},
    {"1:1/12345", nullptr, nullptr},
    {"02:280/10", nullptr, nullptr},
    {"2:0280/10", nullptr, nullptr},
    {"2:280/010", nullptr, nullptr},
    {"0:1/1", nullptr, nullptr},
    {"2:280/0", nullptr, nullptr},
    {"2:280/", nullptr, nullptr},
    {"2:280", nullptr, nullptr},
    {":280/1", nullptr, nullptr},
    {"2::280/1", nullptr, nullptr},
    {"2/280:1", nullptr, nullptr},
    {"+2:280/1", nullptr, nullptr},
    {"2:\t280/1", nullptr, nullptr},
    {"2:280/\xb1", nullptr, nullptr},
    {"\xb1:1/1", nullptr, nullptr},
    {"", nullptr, nullptr},
};

class common_address : public testing::TestWithParam<named_address_form>
{
};

TEST_P(common_address, reads_every_row)
{
    for (const address_row &row : address_rows) {
        std::string text = with_slack(row.text);
        // The line's end, then digits, which would go on a number that
        // reached them.
        text[row.text.size()] = '\0';
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(row.text.size()) + 1, text.end(), '7');
        printed_address printed{};
        const char *end = GetParam().form(text.data(), printed);
        if (row.printed == nullptr) {
            EXPECT_EQ(end, nullptr) << testing::PrintToString(row.text);
            continue;
        }
        ASSERT_NE(end, nullptr) << testing::PrintToString(row.text);
        EXPECT_EQ(std::string_view(text.data(), static_cast<std::size_t>(end - text.data())),
                  row.printed);
        EXPECT_EQ(std::string_view(printed.text, printed.length), row.printed);
        EXPECT_EQ(std::string_view(printed.node, printed.node_length), row.node);
    }
}

// Every form against the byte form, which the rows above hold: on every
// address of these pieces, and on random digits and separators, to the end
// of the 16 bytes and past them.
TEST_P(common_address, reads_as_the_byte_form_does)
{
    auto agree = [](const std::string &text) {
        std::string bytes = text + '\0' + std::string(line_slack, '7');
        printed_address by_bytes{}, got{};
        const char *end = field_scan::common_address_end_by_bytes(bytes.data(), by_bytes);
        ASSERT_EQ(GetParam().form(bytes.data(), got), end) << testing::PrintToString(text);
        if (end == nullptr)
            return;
        ASSERT_EQ(std::string_view(got.text, got.length),
                  std::string_view(by_bytes.text, by_bytes.length))
            << text;
        ASSERT_EQ(std::string_view(got.node, got.node_length),
                  std::string_view(by_bytes.node, by_bytes.node_length))
            << text;
    };
    const char *numbers[] = {"", "0", "7", "10", "999", "1234", "9999", "01", "12345", "+5"};
    const char *separators[] = {":", "/", "x", "::"};
    for (const char *zone : numbers)
        for (const char *first : separators)
            for (const char *net : numbers)
                for (const char *second : separators)
                    for (const char *node : numbers)
                        agree(std::string(zone) + first + net + second + node + " 4:4/4");
    for (const char *text : {"1:1/11111111111111", "1:1/1111111111111", "1111:1111/111111",
                             "1:1111111111111/1", "11111111111111:1/1"})
        agree(text);
    std::mt19937 random(16);
    const char pieces[] = "0123456789123456789:/ x\xaf\xb0\xb1\xb9\xba\t\r;\0";
    for (int round = 0; round < 50000; ++round) {
        std::string text;
        for (std::size_t size = random() % 20; text.size() < size;)
            text += pieces[random() % (sizeof pieces - 1)];
        agree(text);
    }
}

INSTANTIATE_TEST_SUITE_P(field_scan, common_address, testing::ValuesIn(address_forms()),
                         form_name<named_address_form>);

std::vector<named_spaces_form> spaces_forms()
{
    return byte_and_16_forms(field_scan::skip_spaces_by_bytes, field_scan::skip_spaces_by_16);
}

std::vector<named_look_form> look_forms()
{
    return byte_and_16_forms(line_look::needs_normalising_by_bytes,
                             line_look::needs_normalising_by_16);
}

class skip_spaces : public testing::TestWithParam<named_spaces_form>
{
};

// Runs of 0 to 40 spaces before each byte that ends them, the line's end
// among them.
TEST_P(skip_spaces, to_the_first_byte_that_is_none)
{
    for (std::size_t spaces = 0; spaces <= 40; ++spaces)
        for (char stop : {'a', '\n', '\0', '\t', '\r', '\xa0'}) {
            std::string text = std::string(spaces, ' ') + stop + std::string(line_slack, ' ');
            EXPECT_EQ(GetParam().form(text.data()) - text.data(), static_cast<long>(spaces))
                << spaces << " spaces before " << int(stop);
        }
}

INSTANTIATE_TEST_SUITE_P(field_scan, skip_spaces, testing::ValuesIn(spaces_forms()),
                         form_name<named_spaces_form>);

std::vector<named_spaces_form> point_forms()
{
    return byte_and_16_forms(field_scan::skip_point_and_spaces_by_bytes,
                             field_scan::skip_point_and_spaces_by_16);
}

class skip_point_and_spaces : public testing::TestWithParam<named_spaces_form>
{
};

// Runs of dots, digits and spaces of 0 to 40 bytes, before each byte that
// ends them: the neighbours of the digits, a colon, a slash, the line's end,
// a letter, a comment and a byte with its top bit set.
TEST_P(skip_point_and_spaces, to_the_first_byte_that_is_none)
{
    const char run_pieces[] = "0123456789. ";
    std::mt19937 random(17);
    for (std::size_t size = 0; size <= 40; ++size)
        for (char stop : {'/', ':', '\n', '\0', '\t', '\r', 'm', ';', '-', '\xb0', '\xae'}) {
            std::string text;
            while (text.size() < size)
                text += run_pieces[random() % (sizeof run_pieces - 1)];
            text += stop + std::string(line_slack, '7');
            EXPECT_EQ(GetParam().form(text.data()) - text.data(), static_cast<long>(size))
                << testing::PrintToString(text.substr(0, size + 1));
        }
}

INSTANTIATE_TEST_SUITE_P(field_scan, skip_point_and_spaces, testing::ValuesIn(point_forms()),
                         form_name<named_spaces_form>);

class line_needs_normalising : public testing::TestWithParam<named_look_form>
{
};

struct look_row {
    std::string line; // as the reader hands it out, without its line feed
    bool needs;
};

const look_row look_rows[] = {
    {"", false},
    {"\r", false},
    {"Site Smith 2:280/1 ; maintained by Mum, mail me\r", false},
    {"mapstylelocal", true},
    {"x@y MapStyleLocal", true},
    {"x@y MAPSTYLELOCAL\r", true},
    {"; mapstylelocal in a comment is none", false},
    {"x@y mapstylelocal;", true},
    {"x@y mapstyle;local", false},
    {std::string("x@y mapstylelocal\0", 18), true},
    {std::string("x@y mapstyle\0local", 18), false},
    {"site a 1:1/1 ; \r\r", false},
    {std::string("site a 1:1/1 \0\r\r", 16), false},
    {"site a 1:1/1 \r;", true},
    {std::string(40, 'x') + ";" + std::string(30, 'x') + "mapstylelocal", false},
    {std::string(17, 'x') + "\r" + std::string(30, 'x') + ";", true},
    {"x@y mapstyleloca\r", false},
    {"x@y mapstylelocA", false},
    {"m           l and mail, maple and small lull", false},
    {"site a\r1:1/1", true},
    {"\rsite a 1:1/1", true},
    {"site a 1:1/1\r\r", true},
    {std::string(40, 'x') + "mapstylelocal" + std::string(40, 'x'), true},
    {std::string(47, 'x') + "\r" + std::string(40, 'x'), true},
    {std::string(15, 'x') + "mapstylelocal", true},
    {std::string(16, 'x') + "mapstylelocal", true},
    {std::string(19, 'x') + "mapstylelocal", true},
};

TEST_P(line_needs_normalising, every_row)
{
    for (const look_row &row : look_rows) {
        // A line feed after it, then what a next line may hold.
        std::string bytes = row.line + "\nmapstylelocal\r\r" + std::string(line_slack, 'm');
        EXPECT_EQ(GetParam().form(bytes.data(), row.line.size()), row.needs)
            << testing::PrintToString(row.line);
    }
}

// Random lines of the keyword's pieces, carriage returns and letters, of
// every length to 80: as the plain form finds.
TEST_P(line_needs_normalising, as_the_plain_form_finds)
{
    using namespace std::literals;
    const std::string_view pieces[] = {
        "mapstylelocal"sv, "MapStyle"sv, "local"sv, "m"sv, "L"sv, "l"sv, "\r"sv, "x"sv, " "sv,
        "mail"sv,          "\n"sv,       ";"sv,     "\0"sv};
    std::mt19937 random(13);
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        while (line.size() < static_cast<std::size_t>(round % 80))
            line += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        std::string bytes = line + "\n" + std::string(line_slack, 'l');
        ASSERT_EQ(GetParam().form(bytes.data(), line.size()),
                  line_look::needs_normalising_by_bytes(bytes.data(), line.size()))
            << testing::PrintToString(line);
    }
}

INSTANTIATE_TEST_SUITE_P(line_look, line_needs_normalising, testing::ValuesIn(look_forms()),
                         form_name<named_look_form>);

} // namespace
