// Bytes in memory, in place of the files: for the tests, the fuzzer and the
// benchmark.
#ifndef TALWICK_MEMORY_STREAM_HPP
#define TALWICK_MEMORY_STREAM_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include "byte_stream.hpp"

// Hands out its bytes at most `piece` at a time, so that tests can make
// lines straddle the reads.
struct memory_source final : byte_source {
    explicit memory_source(std::string_view bytes, std::size_t piece = 1 << 20)
        : bytes(bytes), piece(piece)
    {
    }
    std::ptrdiff_t read(char *data, std::size_t size) override;
    std::string_view bytes;
    std::size_t piece;
};

struct memory_sink final : byte_sink {
    bool write(const char *data, std::size_t size) override
    {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

#endif
