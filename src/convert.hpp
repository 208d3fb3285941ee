// The line loop: every line of the configuration, in order, to the
// interpreter.
#ifndef TALWICK_CONVERT_HPP
#define TALWICK_CONVERT_HPP

#include "run_state.hpp"

// Stops at the end of the data, at a read error or once the node map cannot
// be written. Returns false after a read error.
bool convert_lines(run_state &state);

#endif
