// Writes a large, realistic gateway configuration of N sites to standard
// output, in DOS text: a gateway line every 1,000 sites and a comment every
// ten lines, as a configuration kept by hand has them.
// usage: make_config N
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_config N\n", stderr);
        return 1;
    }
    long sites = std::atol(argv[1]);
    std::FILE *out = stdout;
    std::fputs("; gateway configuration\r\nMapStyleLocal gate@F280.N2.FidoNet.Org\r\n", out);
    for (long i = 0; i < sites; ++i) {
        if (i % 1000 == 999)
            std::fprintf(out, "mapstylelocal user@F%ld.N2.FidoNet.Org\r\n", i / 1000);
        if (i % 10 == 0)
            std::fprintf(out, "; sites of net %ld\r\n", i / 10);
        std::fprintf(out, "Site  Node%ld  2:%ld/%ld   ; sysop %ld\r\n", i, 280 + i % 50,
                     1 + i % 9999, i);
    }
    std::fputc(26, out);
    return std::fflush(out) == 0 ? 0 : 1;
}
