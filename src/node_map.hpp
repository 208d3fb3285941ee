// The console line and the node map record of an accepted site.
#ifndef TALWICK_NODE_MAP_HPP
#define TALWICK_NODE_MAP_HPP

#include <string_view>

#include "out_buffer.hpp"
#include "run_state.hpp"

// The console's line and the map's record, in one call. The name is at
// most field_limit characters, and may be read for field_limit + 1, as the
// reader's slack allows; the address is a full one.
void write_site(out_buffer &console, out_buffer &map, std::string_view name,
                const printed_address &address, const text_field &domain);

#endif
