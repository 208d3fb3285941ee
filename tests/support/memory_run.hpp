// The conversion run in memory, as the program runs it on files: the one
// way the tests, the fuzzer and the benchmark run it.
#ifndef TALWICK_TESTS_MEMORY_RUN_HPP
#define TALWICK_TESTS_MEMORY_RUN_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include "byte_stream.hpp"
#include "convert.hpp"
#include "out_buffer.hpp"

struct memory_run_options {
    // The configuration is handed out at most this many bytes at a time, so
    // that lines straddle the reads.
    std::size_t piece = std::size_t(1) << 20;
    // The size of the console's and the node map's buffers.
    std::size_t buffer = out_buffer::default_capacity;
};

struct memory_run {
    std::string console;
    std::string map;
    conversion_end end;
    unsigned long lines; // the physical lines read
};

// Converts into the given sinks, flushing both at the end.
conversion_end convert_in_memory(std::string_view config, byte_sink &map, byte_sink &console,
                                 const memory_run_options &options, unsigned long *lines = nullptr);

memory_run convert_in_memory(std::string_view config, const memory_run_options &options = {});

#endif
