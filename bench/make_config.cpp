// Writes a large gateway configuration of N sites to standard output, in
// DOS text. By default its lines are as people write them: site names and
// comments made of ordinary words, every letter among them, in mixed case;
// one to six spaces between fields; a comment after half the sites; a point
// now and then; one site in twenty of another network, without a node
// address; a comment line every ten sites and a gateway line every 1,000.
// With --regular, the lines of the earlier benches: every field alike, a
// comment every ten lines, and no m anywhere but in the gateway lines.
// The same N gives the same bytes every time.
// usage: make_config [--regular] N
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

const char *const words[] = {
    "alpha",  "bravo",  "gamma",      "delta", "smith",  "home",    "harbor",   "valley",
    "quick",  "brown",  "fox",        "jumps", "over",   "lazy",    "dog",      "jazz",
    "vexed",  "wharf",  "kilo",       "zulu",  "quartz", "maple",   "mill",     "summit",
    "bay",    "river",  "north",      "point", "oxford", "yankee",  "echo",     "farm",
    "grove",  "mesa",   "pixel",      "byte",  "mail",   "world",   "system",   "works",
    "jolly",  "zephyr", "wizard",     "hub",   "link",   "board",   "club",     "lake",
    "castle", "ridge",  "maintained", "by",    "sysop",  "since",   "moved",    "from",
    "the",    "old",    "number",     "ask",   "before", "calling", "weekends", "only"};
constexpr unsigned word_count = sizeof words / sizeof words[0];

// The same numbers on every machine: a linear congruential generator.
struct random_numbers {
    unsigned long long state = 2026;
    unsigned below(unsigned n)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(state >> 33) % n;
    }
};

// A word as people type one: mostly capitalised, now and then in capitals
// or in lower case.
void put_word(std::FILE *out, random_numbers &random)
{
    const char *word = words[random.below(word_count)];
    unsigned style = random.below(10);
    for (std::size_t i = 0; word[i] != '\0'; ++i) {
        char c = word[i];
        if (style == 0 || (style < 7 && i == 0))
            c = static_cast<char>(c - 'a' + 'A');
        std::fputc(c, out);
    }
}

void put_spaces(std::FILE *out, random_numbers &random)
{
    for (unsigned n = 1 + random.below(6); n > 0; --n)
        std::fputc(' ', out);
}

void put_comment(std::FILE *out, random_numbers &random)
{
    std::fputs("; ", out);
    for (unsigned n = 2 + random.below(4); n > 0; --n) {
        put_word(out, random);
        if (n > 1)
            std::fputc(' ', out);
    }
}

void realistic(std::FILE *out, long sites)
{
    random_numbers random;
    std::fputs("; Gateway configuration\r\nMapStyleLocal   postmaster@F280.N2.Z2.FidoNet.Org\r\n",
               out);
    for (long i = 0; i < sites; ++i) {
        if (i % 1000 == 999)
            std::fprintf(out, "MapStyleLocal   postmaster@F%ld.N2.Z2.FidoNet.Org\r\n", i / 1000);
        if (i % 10 == 0) {
            put_comment(out, random);
            std::fputs("\r\n", out);
        }
        std::fputs(random.below(8) == 0 ? "SITE" : "Site", out);
        put_spaces(out, random);
        // A name of one or two words, and now and then a number.
        put_word(out, random);
        if (random.below(3) == 0)
            put_word(out, random);
        if (random.below(4) == 0)
            std::fprintf(out, "%u", random.below(100));
        put_spaces(out, random);
        if (i % 20 == 19) {
            put_word(out, random);
            std::fputs(".example.org", out);
        } else {
            std::fprintf(out, "%u:%u/%u", 1 + random.below(4), 1 + random.below(999),
                         1 + random.below(9999));
            if (random.below(5) == 0)
                std::fprintf(out, ".%u", 1 + random.below(99));
        }
        if (random.below(2) == 0) {
            put_spaces(out, random);
            put_comment(out, random);
        }
        std::fputs("\r\n", out);
    }
}

void regular(std::FILE *out, long sites)
{
    std::fputs("; gateway configuration\r\nMapStyleLocal gate@F280.N2.FidoNet.Org\r\n", out);
    for (long i = 0; i < sites; ++i) {
        if (i % 1000 == 999)
            std::fprintf(out, "mapstylelocal user@F%ld.N2.FidoNet.Org\r\n", i / 1000);
        if (i % 10 == 0)
            std::fprintf(out, "; sites of net %ld\r\n", i / 10);
        std::fprintf(out, "Site  Node%ld  2:%ld/%ld   ; sysop %ld\r\n", i, 280 + i % 50,
                     1 + i % 9999, i);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    bool plain = argc == 3 && std::strcmp(argv[1], "--regular") == 0;
    if (argc != 2 && !plain) {
        std::fputs("usage: make_config [--regular] N\n", stderr);
        return 1;
    }
    long sites = std::atol(argv[argc - 1]);
    std::FILE *out = stdout;
    if (plain)
        regular(out, sites);
    else
        realistic(out, sites);
    std::fputc(26, out);
    return std::fflush(out) == 0 ? 0 : 1;
}
