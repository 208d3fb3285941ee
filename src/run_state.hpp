// The shared types of a conversion run: the fields a line fills, and the
// state the reader, the interpreter and the node map writer share.
#ifndef TALWICK_RUN_STATE_HPP
#define TALWICK_RUN_STATE_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_stream.hpp"
#include "config_reader.hpp"
#include "out_buffer.hpp"

// The word that makes a line a gateway line, wherever it stands in its text.
constexpr std::string_view gateway_keyword = "mapstylelocal";

// The longest site name or gateway domain a record may carry; a longer one
// makes its line ignored, never cut.
constexpr std::size_t field_limit = 63;

// A text of at most field_limit characters in a field of fixed size: it is
// copied as the whole field, a few moves, and its length says what counts.
struct text_field {
    char text[field_limit + 1] = {};
    std::size_t length = 0;
};

// A site's name is folded into a field of this size, which the report and
// the record then copy whole: all of it may be read.
constexpr std::size_t name_room = field_limit + 1;
static_assert(name_room <= line_slack);

// Hold "zone:net/node" and the node alone as they are printed, with room to
// spare.
constexpr std::size_t address_room = 24;
constexpr std::size_t node_room = 8;

// An address as it is printed, made once for the report, and its node
// alone for the record: fixed fields copied whole.
// Filled whole once an address is read.
struct printed_address {
    char text[address_room];
    std::size_t length;
    char node[node_room];
    std::size_t node_length;
};

// A site's address, read from its line.
struct site_address {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    // Empty unless all three numbers were read.
    printed_address printed{};
};

struct run_state {
    run_state(byte_source &config, byte_sink &map_file, out_buffer &console,
              std::size_t map_buffer = out_buffer::default_capacity)
        : input(config), output(map_file, line_ends::crlf, false, map_buffer), console(console)
    {
    }

    // Every buffer of the run, taken before any file is made.
    bool ready() const { return input.ready() && output.ready(); }

    config_reader input;
    out_buffer output; // the node map
    out_buffer &console;
    text_field gateway_domain; // of the last gateway line taken
};

#endif
