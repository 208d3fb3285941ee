// The console line and the node map record of an accepted site.
#ifndef TALWICK_NODE_MAP_HPP
#define TALWICK_NODE_MAP_HPP

#include "run_state.hpp"

// The site name and the gateway domain are at most field_limit characters.
void report_site(run_state &state);
void write_map_record(run_state &state);

#endif
