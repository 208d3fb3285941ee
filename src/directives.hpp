// What a normalised configuration line means: a gateway domain, a site, or
// nothing.
#ifndef TALWICK_DIRECTIVES_HPP
#define TALWICK_DIRECTIVES_HPP

#include <string_view>

#include "run_state.hpp"

// `line` is free of comment and trailing spaces, not empty, and followed by
// a byte that ends it, as config_reader::normalise leaves it; keywords are
// matched in any case, and names and domains go out in lower case.
void handle_line(run_state &state, std::string_view line);

// The same for a line as config_reader::next hands it out, if it is one of
// the common lines that need no normalising; false, having done nothing,
// for any other. The line must not hold the marker.
bool handle_plain_line(run_state &state, std::string_view raw);

// Reads zone:net/node from the start of `text`, which is followed by a byte
// that ends it and, as the reader leaves it, line_slack bytes that may be read; a
// number that is missing stays 0. Reading stops at the first character
// that does not fit, a space as any other. A full address is also printed;
// otherwise its printed length is 0.
site_address parse_address(std::string_view text);

// The same, the general way for every address: the reference that the fast
// path for the common address is tested against.
site_address parse_address_general(std::string_view text);

#endif
