// The line loop: every line of the configuration, in order, to the
// interpreter.
#ifndef TALWICK_CONVERT_HPP
#define TALWICK_CONVERT_HPP

#include "run_state.hpp"

enum class conversion_end { all_read, read_failed, map_write_failed };

// Stops at the end of the data, at a read fault or once the node map cannot
// be written; what was buffered for the map is not yet flushed.
conversion_end convert_lines(run_state &state);

// "Cannot read the input file NAME", and why when the reader knows.
void report_read_failure(out_buffer &console, const char *name, const read_failure &failure,
                         std::string_view cause = {});

#endif
