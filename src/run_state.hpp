// The state of one conversion run, shared by the reader, the interpreter and
// the node map writer.
#ifndef TALWICK_RUN_STATE_HPP
#define TALWICK_RUN_STATE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_stream.hpp"
#include "config_reader.hpp"
#include "out_buffer.hpp"

enum class exit_status : int {
    ok = 0,
    usage = 1,
    input_failed = 2,  // the configuration cannot be opened or read
    output_failed = 3, // the node map cannot be opened or written, or is the configuration
};

// The longest site name or gateway domain a record may carry; a longer one
// makes its line ignored, never cut.
constexpr std::size_t field_limit = 63;

// Holds "zone:net/node" as the report prints it, with room to spare: it is
// copied whole, a fixed size that takes a few moves, and only its length
// counts.
constexpr std::size_t address_room = 24;

struct site_record {
    // Both view the line being handled; the address text runs from the
    // address to the end of the line.
    std::string_view site_name;
    std::string_view address_text;
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    // The address as it is printed, made once for the report and the record.
    char address[address_room] = {};
    std::size_t address_length = 0;
    std::size_t node_offset = 0; // where the node's digits start in `address`
};

struct run_state {
    run_state(byte_source &config, byte_sink &map_file, out_buffer &console,
              std::size_t map_buffer = out_buffer::default_capacity)
        : input(config), node_map(map_file, line_ends::crlf, false, map_buffer), console(console)
    {
    }

    // A longer domain never gets here, as its line is ignored; the bound
    // keeps the field whole all the same.
    void set_gateway_domain(std::string_view domain)
    {
        domain_length = std::min(domain.size(), field_limit);
        domain.copy(gateway_domain, domain_length);
    }

    // Every buffer of the run, taken before any file is made.
    bool ready() const { return input.ready() && node_map.ready(); }

    config_reader input;
    out_buffer node_map;
    out_buffer &console;
    site_record site;
    // The domain of the last gateway line. Every record copies the whole
    // field, a few moves, and keeps the part that counts.
    char gateway_domain[field_limit + 1] = {};
    std::size_t domain_length = 0;
};

#endif
