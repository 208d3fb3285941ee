// Runs the conversion in memory, as the program runs it on files.
#ifndef TALWICK_TESTS_HARNESS_HPP
#define TALWICK_TESTS_HARNESS_HPP

#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "convert.hpp"
#include "memory_stream.hpp"
#include "out_buffer.hpp"
#include "run_state.hpp"

struct conversion {
    std::string console;
    std::string map;
    conversion_end end;
};

inline conversion convert_text(std::string_view config, std::size_t piece = 1 << 20)
{
    memory_source source(config, piece);
    memory_sink map, screen;
    out_buffer console(screen, line_ends::lf);
    run_state state(source, map, console);
    conversion_end end = convert_lines(state);
    state.node_map.flush();
    console.flush();
    return {screen.bytes, map.bytes, end};
}

// A test name from a case's `what`.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case> &info)
{
    std::string name = info.param.what;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

#endif
