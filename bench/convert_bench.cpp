// The per-line path in memory: lines and bytes per second, with no file or
// console in the way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "memory_run.hpp"

namespace
{

// Discards what it is given, as /dev/null does.
struct null_sink final : byte_sink {
    bool write(const char *, std::size_t) override { return true; }
};

// The configuration that make_config writes, the one the whole-program
// bench measures too: lines as people write them, or the regular ones.
std::string make_config(long sites, bool regular)
{
    std::string command =
        TALWICK_MAKE_CONFIG + std::string(regular ? " --regular " : " ") + std::to_string(sites);
    std::string text;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char block[65536];
        std::size_t got;
        while ((got = std::fread(block, 1, sizeof block, pipe)) > 0)
            text.append(block, got);
        pclose(pipe);
    }
    return text;
}

void convert_config(benchmark::State &state)
{
    const std::string config = make_config(state.range(0), state.range(1) != 0);
    if (config.empty()) {
        state.SkipWithError("make_config wrote nothing");
        return;
    }
    null_sink screen, map;
    unsigned long lines = 0, total = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert_in_memory(config, map, screen, {}, &lines));
        total += lines;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(total));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * config.size()));
}

// 100,000 sites, realistic (0) and regular (1).
BENCHMARK(convert_config)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
