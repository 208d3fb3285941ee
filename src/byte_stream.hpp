// Where bytes come from and go to: the two files and the console in the
// program (system.hpp), memory in the tests and the fuzzer (memory_stream.hpp).
#ifndef TALWICK_BYTE_STREAM_HPP
#define TALWICK_BYTE_STREAM_HPP

#include <cstddef>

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

#endif
