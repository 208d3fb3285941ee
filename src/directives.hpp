// What a normalised configuration line means: a gateway domain, a site, or
// nothing.
#ifndef TALWICK_DIRECTIVES_HPP
#define TALWICK_DIRECTIVES_HPP

#include <string_view>

#include "run_state.hpp"

// Every line of the configuration comes here, as config_reader::next hands
// it out: its comment, carriage returns and case still there, a line feed
// after it, then bytes that may be read. Keywords are matched in any case,
// and names and domains go out in lower case.
void handle_line(run_state &state, std::string_view raw);

// Reads zone:net/node from the start of `text`, which is followed by a byte
// that ends it and, as the reader leaves it, line_slack bytes that may be read; a
// number that is missing stays 0. Reading stops at the first character
// that does not fit, a space as any other. A full address is also printed;
// otherwise its printed length is 0.
site_address parse_address(std::string_view text);

// The same, the general way for every address: without the look for a
// plain one, which the tests hold to it.
site_address parse_address_general(std::string_view text);

#endif
