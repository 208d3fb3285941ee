// The per-line path in memory: lines and bytes per second, with no file or
// console in the way.
#include <benchmark/benchmark.h>

#include <string>

#include "convert.hpp"
#include "memory_stream.hpp"
#include "out_buffer.hpp"
#include "run_state.hpp"

namespace
{

// Discards what it is given, as /dev/null does.
struct null_sink final : byte_sink {
    bool write(const char *, std::size_t) override { return true; }
};

// The shape of a generated gateway configuration: a comment every ten
// lines, a gateway line every thousand sites.
std::string make_config(int sites)
{
    std::string text = "; gateway configuration\r\nMapStyleLocal gate@F280.N2.FidoNet.Org\r\n";
    for (int i = 0; i < sites; ++i) {
        if (i % 1000 == 999)
            text += "mapstylelocal user@F" + std::to_string(i / 1000) + ".N2.FidoNet.Org\r\n";
        if (i % 10 == 0)
            text += "; sites of net " + std::to_string(i / 10) + "\r\n";
        text += "Site  Node" + std::to_string(i) + "  2:" + std::to_string(280 + i % 50) + "/" +
                std::to_string(1 + i % 9999) + "   ; sysop " + std::to_string(i) + "\r\n";
    }
    return text;
}

void convert_config(benchmark::State &state)
{
    const std::string config = make_config(static_cast<int>(state.range(0)));
    null_sink screen, map;
    std::size_t lines = 0;
    for (auto _ : state) {
        memory_source source(config);
        out_buffer console(screen, line_ends::lf);
        run_state run(source, map, console);
        benchmark::DoNotOptimize(convert_lines(run));
        lines += run.input.line_number();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(lines));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * config.size()));
}

BENCHMARK(convert_config)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
