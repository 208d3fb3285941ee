// Where bytes come from and go to: the two files and the console in the
// program (system.hpp), memory in the tests and the fuzzer.
#ifndef TALWICK_BYTE_STREAM_HPP
#define TALWICK_BYTE_STREAM_HPP

#include <cstddef>
#include <string>
#include <string_view>

struct byte_source {
    virtual ~byte_source() = default;
    // Returns how many bytes it stored, 0 at the end of the data, or -1
    // after a read error.
    virtual std::ptrdiff_t read(char *data, std::size_t size) = 0;
};

struct byte_sink {
    virtual ~byte_sink() = default;
    // Returns false unless every byte was written.
    virtual bool write(const char *data, std::size_t size) = 0;
};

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
