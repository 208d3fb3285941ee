// make_cases DIRECTORY COUNT SEED: writes configurations for a build of
// another platform to convert beside the host's (tests/cases.sh): the cases
// of the reader's, the interpreter's and the records' unit tables as files,
// h00.cfg on, and COUNT more made from SEED, g000.cfg on, of the same
// pieces at random. The same seed writes the same files on every host.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The longest line the reader holds, its line end included.
constexpr std::size_t line_limit = 32767;

// The count form of the constructor takes any byte, '\0' included, and gives an empty string for a
// count of 0.
std::string repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// A site line for each address, each site named after its place, and a
// gateway line first, so that every record says which address it is.
std::string addresses(const std::vector<std::string> &texts)
{
    std::string config = "mapstylelocal @forms.dom\r\n";
    // The number in the name is the text's index, so a27 is texts[27]. Texts go in unquoted: one
    // ending in "\r" leaves "\r\r\n" at the line's end, which is what that tail is for.
    for (std::size_t i = 0; i < texts.size(); ++i)
        config += "site a" + std::to_string(i) + " " + texts[i] + "\r\n";
    return config;
}

// Every address form of the address table, and each number of it in each
// place of the common form, before each tail.
std::string address_forms()
{
    // The order of these 27 forms decides the site names a0 to a26; a form put in anywhere but at
    // the end of the whole list renames the sites after it.
    std::vector<std::string> texts = {"2:280/10",
                                      "2:280/1.5",
                                      "9999:9999/9999",
                                      "12345:65535/10000",
                                      "0:0/0",
                                      "02:0280/00010",
                                      "2:280/65536",
                                      "2:280/65546",
                                      "2:280/-1",
                                      "-2:+280/-65535",
                                      "1:1/-0",
                                      "2:280/4294967306",
                                      "2:280/18446744073709551626",
                                      "2:280/\t10",
                                      "\v2:\f280/\t\t+7",
                                      "2:280/10/99:1",
                                      "2:280/10 4:4/4",
                                      "2:280/ 10",
                                      "2:280",
                                      "2:280/",
                                      "2:",
                                      "2/280:1",
                                      "2: 280/1",
                                      "2:-/1",
                                      "-:1/1",
                                      "x2:280/1",
                                      "1:1/" + repeat('0', 100) + "9"};
    // With 17 numbers in three places and 6 tails, the nested loops below add 17 * 17 * 17 * 6 =
    // 29478 texts, so one more number or tail makes the file grow fast.
    const char *numbers[] = {"",     "0",  "7",   "10",    "999",       "1234",
                             "9999", "01", "010", "12345", "65535",     "65536",
                             "-1",   "+5", "\t3", "00000", "4294967306"};
    const char *tails[] = {"", " 4:4/4", ".5", "9", ";", "\r"};
    for (const char *zone : numbers)
        for (const char *net : numbers)
            for (const char *node : numbers)
                for (const char *tail : tails)
                    texts.push_back(std::string(zone) + ":" + net + "/" + node + tail);
    // Here the colon between the first two numbers is replaced or left out: "2" with "" and "10"
    // gives "210/1", with "::" it gives "2::10/1".
    for (const char *between : {"x", "::", "//", ":/", ""})
        for (const char *number : numbers)
            texts.push_back(std::string("2") + between + number + "/1");
    return addresses(texts);
}

// Lines ignored with a message, at the numbers where the count gains a
// digit, to past a million.
std::string line_numbers()
{
    std::string config;
    // The marks must stay in rising order, since the loop below only moves forward through them,
    // and the last one must not exceed the loop's end, or it is not reached.
    std::size_t marks[] = {9,     10,    11,     99,     100,    101,     999,
                           1000,  1001,  9999,   10000,  10001,  65535,   65536,
                           65537, 99999, 100000, 100001, 999999, 1000000, 1000001};
    std::size_t next = 0;
    for (std::size_t line = 1; line <= 1000001; ++line) {
        // The bound comes first, so that marks[next] is not read past the end once every mark is
        // used up.
        if (next < sizeof marks / sizeof marks[0] && line == marks[next]) {
            config += next % 3 == 1 ? "site " + repeat('n', 64) + " 1:1/" + std::to_string(next + 1)
                                    : std::string("mapstylelocal none");
            ++next;
        }
        // Marked or not, each pass ends exactly one line, which keeps the loop's counter equal to
        // the line number in the file.
        config += "\r\n";
    }
    return config;
}

// Names and domains at the field's edge.
std::string names_at_the_edge()
{
    std::string config;
    // The lengths double as the address: net is the domain's length and node the name's, so
    // 2:64/25 is a 25-character name under a 64-character domain.
    for (std::size_t domain : {1, 62, 63, 64, 65}) {
        config += "MapStyleLocal gate@" + repeat('D', domain) + "\r\n";
        for (std::size_t name : {1, 24, 25, 26, 30, 62, 63, 64, 65, 100})
            config += "Site " + repeat('N', name) + " 2:" + std::to_string(domain) + "/" +
                      std::to_string(name) + "\r\n";
    }
    // These sites follow the last gateway line, the one with the 65-character domain.
    return config + "site bounce 2:280/7\r\nsite bounced 2:280/8\r\nsite local 2:280/1\r\n"
                    "site localhost 2:280/2\r\nsite abcdefghijklmnopqrstuvwxyz1234 "
                    "65535:65535/65535\r\n";
}

// A case's place in the returned list is its file number, so a case added in the middle renumbers
// the files after it. Literals with a '\0' inside need the s suffix: without it the string would
// end at that byte.
std::vector<std::string> hand_cases()
{
    using namespace std::string_literals;
    // The reader's table: its lines as they stand.
    std::vector<std::string> lines = {
        "",
        "site a 1:2/3\r\nb\r\n",
        "a\nb\n",
        "a\nb",
        "ab\rcd\r\r\n",
        "one\ntw\x1aignored\nmore\n",
        "\x1a",
        "one\r\n\x1a\r\n",
        "; all comment\n",
        "site a 1:1/1  ; note\n",
        "a\r;b\r\n",
        "a\nb\r",
        "a\r\0b\r\n"s,
        "a\0\rb\r\n"s,
        "a;\r\0\rb\n"s,
        "   \n",
        "a\t\n",
        "a  \r\n",
        "a \r \n",
        "  Site\n",
        "ab\0cd;\nx\n"s,
        "SiTe \xC4Z[@]\n",
        repeat('X', 300) + "\n",
        "; " + repeat('x', 300) + " site a 1:1/1 mapstylelocal @x\n",
        repeat('a', 30000) + "\nnext",
        repeat('a', line_limit - 2) + "\r\n",
        repeat('a', line_limit - 1) + "\nb",
        "a\n" + repeat('a', line_limit),
        "a\x1a" + repeat('a', 2 * line_limit),
        "\xEF\xBB\xBFSite a 1:1/1\r\n",
        "\xEF\xBB\xBF",
        "a\n\xEF\xBB\xBF\xFF\xFE",
        "\xEF\xBB",
        "\xFF\n",
        // Its faults.
        repeat('a', line_limit - 1) + "\r\n",
        "a\n\n" + repeat('a', line_limit) + "\nb\n",
        "a\n" + repeat('a', line_limit + 1),
        "a" + repeat('\r', line_limit - 1) + "\n",
        "site a 1:1/1 ;" + repeat(' ', line_limit) + "\n",
        repeat('\0', 5 * line_limit),
        "\xFF\xFEs\0i\0t\0e\0\r\0\n\0"s,
        "\xFE\xFF\0s\0i\0t\0e\0\r\0\n"s,
        "\xFF\xFE",
    };
    std::vector<std::string> cases;
    // Each as it is, and between a gateway line and a site line, which show
    // where the reader stopped and what it made of the lines between.
    for (const std::string &config : lines) {
        // Entry i of the table thus becomes cases 2i and 2i + 1: entry 1 is written as h002.cfg
        // and h003.cfg.
        cases.push_back(config);
        // The "\n" before the last site line gives it a line of its own even when the case has no
        // line end. The gateway line in front also moves a byte order mark away from the start of
        // the file.
        cases.push_back("mapstylelocal @r.dom\r\n" + config + "\nsite after 2:280/99\r\n");
    }
    // The interpreter's table.
    const std::string name63(63, 'n'), name64(64, 'n'), domain63(63, 'd'), domain64(64, 'd');
    // Each element has to be a std::string, by the s suffix or by concatenation, for the type of
    // the braced list to be deduced.
    for (const std::string &config : {
             "MapStyleLocal gate@Beta.Org\nSite Alpha 2:280/10\n"s,
             "site alpha 2:280/10\n"s,
             "mapstylelocal a@one\nsite x 1:1/1\nmapstylelocal b@two\nsite y 1:1/2\n"s,
             "mapstylelocal @be ta\nsite x 1:1/1\n"s,
             "mapstylelocal x@\nsite x 1:1/1\n"s,
             "user@mapstylelocal x"s,
             "site mapstylelocal@x 1:1/1\n"s,
             "mapstylelocal a@one\n\nmapstylelocal none\nsite x 1:1/1\n"s,
             "mapstylelocal @" + domain63 + "\n",
             "mapstylelocal @one\nmapstylelocal @" + domain64 + "\nsite x 1:1/1\n",
             " site a 1:1/1\nsite\ta 1:1/1\nsites a 1:1/1\nsite\n"s,
             "site    a     1:2/3    4:5/6 more\n"s,
             "site a\nsite a 2:280\nsite a 0:1/1\nsite a 1:0/1\nsite a 1:1/0\n"s,
             "site n\t2:280/12\nsite n\t2:280/12 4:4/4\n"s,
             "site local 1:1/1\nsite localhost 1:1/2\n"s,
             "mapstylelocal @d\nsite bounce 2:280/7\n"s,
             "site a 1:1/5\nsite b 2:2/5\n"s,
             "site " + name63 + " 1:1/1\n",
             "\nsite " + name64 + " 1:1/1\n",
             "site " + name64 + " 1:1\n",
             "site a 1:1/" + repeat('0', 100) + "9\n",
             "MapStyleLocal postmaster@F280.N2.Z2.FidoNet.Org\r\nSite Alpha 2:280/10 ; BBS\r\n"
             "Site Gamma 2:280/12.5\r\nSite Bounce 2:280/99\r\nSite Local 2:280/1\r\n"
             "Site UucpHub uucp.example.org\r\n"s,
         })
        cases.push_back(config);
    cases.push_back(address_forms());
    cases.push_back(line_numbers());
    cases.push_back(names_at_the_edge());
    return cases;
}

// The same numbers from the same seed on every host.
struct random_bytes {
    // The whole state of the sequence. Each draw changes it, so a draw added or dropped anywhere
    // changes everything generated after it.
    std::uint64_t state;
    std::uint32_t next()
    {
        // A linear congruential step modulo 2 to the 64th: unsigned overflow wraps by definition,
        // so the result does not depend on the host. A state of 0 is no trap, as the added
        // constant moves it on.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 31 bits are kept, because the low bits of such a generator repeat after short
        // periods; the lowest one merely alternates.
        return static_cast<std::uint32_t>(state >> 33);
    }
    // Gives 0 to n - 1. n must not be 0, which would divide by zero.
    std::size_t below(std::size_t n) { return next() % n; }
    bool one_in(std::size_t n) { return below(n) == 0; }
    const char *of(const std::vector<const char *> &choices)
    {
        // The list must not be empty. A text listed several times is drawn that much more often,
        // and the pointer outlives the list because it leads to a string literal.
        return choices[below(choices.size())];
    }
};

std::string word(random_bytes &random, std::size_t length)
{
    // The characters in `edge` include the ASCII neighbours of the letter and digit ranges: '@'
    // and '[', '`' and '{', '/' and ':'. About one character in 20 comes from there, and the "- 1"
    // keeps the literal's closing '\0' out of the draw.
    static const char plain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    static const char edge[] = "@[`{/:;<!.\t\x1f\x7f\x80\xc1\xc4\xe9\xff";
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += random.one_in(20) ? edge[random.below(sizeof edge - 1)]
                                  : plain[random.below(sizeof plain - 1)];
    return text;
}

std::size_t name_length(random_bytes &random)
{
    // One name in six has 60 to 66 characters, on both sides of 63 and 64; one in six has 20 to
    // 31; the rest have 1 to 12.
    switch (random.below(6)) {
    case 0:
        return 60 + random.below(7);
    case 1:
        return 20 + random.below(12);
    default:
        return 1 + random.below(12);
    }
}

std::string number(random_bytes &random)
{
    // A third of the numbers are ordinary ones, half of them 1 to 99 and half 1 to 9999; the
    // others come from the list of edge values below.
    if (random.one_in(3))
        return std::to_string(1 + random.below(random.one_in(2) ? 99 : 9999));
    return random.of({"", "0", "7", "10", "999", "1234", "9999", "01", "010", "12345", "65535",
                      "65536", "65546", "-1", "+5", "\t3", "4294967306", "00000"});
}

// Each draw in a statement of its own: the order in which the operands of
// one expression are evaluated differs between compilers, and the files
// must not.
std::string address(random_bytes &random)
{
    std::string text = number(random);
    // One separator in 15 is wrong or absent, so most addresses keep the common form and still
    // reach the later checks.
    text += random.one_in(15) ? random.of({"x", "::", "/", ""}) : ":";
    text += number(random);
    text += random.one_in(15) ? random.of({":", "x", ""}) : "/";
    text += number(random);
    if (random.one_in(6))
        text += random.of({".5", " 4:4/4", ";note", "9", " more", ".12 x"});
    return text;
}

std::string line(random_bytes &random)
{
    std::string text;
    // Of 20 draws, two make a gateway line, one each a comment, a blank line and a stray word, and
    // the remaining 15 a site line.
    switch (random.below(20)) {
    case 0:
    case 1: {
        std::string keyword = "mapstylelocal";
        for (char &c : keyword)
            if (random.one_in(3))
                c = static_cast<char>(c - 'a' + 'A');
        // The "x " choice puts another word ahead of the keyword.
        text = random.of({"", "  ", "x "}) + keyword + " ";
        if (!random.one_in(5))
            text += word(random, random.below(6)) + "@";
        // A quarter of the domains have 60 to 66 characters, the others 1 to 20. The length is
        // drawn before the word that uses it.
        std::size_t domain = random.one_in(4) ? 60 + random.below(7) : 1 + random.below(20);
        text += word(random, domain);
        break;
    }
    case 2:
        text = ";" + word(random, random.below(40));
        break;
    case 3:
        text = random.of({"", " ", "   ", "\t"});
        break;
    case 4:
        text = word(random, 1 + random.below(30));
        break;
    default: {
        // "site" stands three times to weigh more than its variants, among them "sites", which is
        // a different word.
        text = random.of({"site", "site", "site", "Site", "SITE", " site", "site\t", "sites"});
        text += random.of({" ", " ", "  ", "    "});
        text += random.one_in(15) ? random.of({"local", "bounce", "localhost", "Bounce", "LOCAL"})
                                  : word(random, name_length(random));
        text += random.of({" ", " ", "   ", "\t"});
        text += address(random);
        break;
    }
    }
    if (random.one_in(8)) {
        text += random.of({" ; ", ";", "\t;"});
        text += word(random, random.below(30));
    }
    if (random.one_in(40)) {
        // The "+ 1" lets the byte land after the last character too, and keeps below() from being
        // given 0 for an empty line.
        std::size_t at = random.below(text.size() + 1);
        text.insert(at, 1, random.one_in(2) ? '\r' : '\0');
    }
    if (random.one_in(10))
        text += random.of({" ", "  ", "\t"});
    return text;
}

std::string generated(random_bytes &random)
{
    std::string config = random.one_in(15) ? "\xEF\xBB\xBF" : "";
    std::size_t lines = 1 + random.below(random.one_in(4) ? 2000 : 60);
    for (std::size_t i = 0; i < lines; ++i) {
        config += line(random);
        // The last byte is "\n" in both cases, so the pop_back() after the loop turns a final
        // "\r\n" into a lone "\r" and a final "\n" into no line end.
        config += random.one_in(5) ? "\n" : "\r\n";
        // This return ends the file early, with one more line after the 0x1A byte, and skips the
        // removal of the last line end.
        if (random.one_in(500))
            return config + "\x1a" + line(random) + "\r\n";
    }
    // Now and then no line end after the last line.
    if (random.one_in(8) && !config.empty())
        config.pop_back();
    return config;
}

bool write_file(const std::string &path, const std::string &bytes)
{
    // Binary mode, since text mode on Windows would turn each "\n" into "\r\n" and change the
    // bytes under test.
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes what is still buffered, so its failure counts as a failed write.
    return std::fclose(file) == 0 && written;
}

std::string numbered(const char *prefix, std::size_t n, int digits)
{
    // Pads with zeros but does not cut: with 3 digits, 7 gives "007" and 1234 stays "1234". The
    // size test keeps the unsigned subtraction from wrapping for the longer numbers.
    std::string text = std::to_string(n);
    return prefix +
           std::string(text.size() < static_cast<std::size_t>(digits) ? digits - text.size() : 0,
                       '0') +
           text + ".cfg";
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: make_cases DIRECTORY COUNT SEED\n", stderr);
        return 1;
    }
    // The directory must exist already, since fopen does not make one.
    std::string directory = argv[1];
    // Text that is no number reads as 0, which writes the hand-made cases alone; a seed that is no
    // number likewise becomes seed 0.
    std::size_t count = std::strtoul(argv[2], nullptr, 10);
    random_bytes random{std::strtoull(argv[3], nullptr, 10)};
    std::vector<std::string> cases = hand_cases();
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (!write_file(directory + "/" + numbered("h", i, 3), cases[i]))
            return 1;
    // One generator runs through all the files, so a larger COUNT with the same seed leaves the
    // earlier files as they were and adds new ones after them. The hand-made cases draw nothing
    // from it, so changing them does not alter these.
    for (std::size_t i = 0; i < count; ++i)
        if (!write_file(directory + "/" + numbered("g", i, 3), generated(random)))
            return 1;
    return 0;
}
