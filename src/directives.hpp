// What a normalised configuration line means: a gateway domain, a site, or
// nothing.
#ifndef TALWICK_DIRECTIVES_HPP
#define TALWICK_DIRECTIVES_HPP

#include <string_view>

#include "run_state.hpp"

// `line` is lower case, free of comment and trailing spaces, and not empty.
void handle_line(run_state &state, std::string_view line);

// Reads zone:net/node from the start of `address_text`; a number that is
// missing stays 0. Reading stops at the first character that does not fit,
// a space as any other.
void parse_address(site_record &site);

#endif
