// Tells a gateway configuration from a node map by the lines it begins
// with, so that two names given the wrong way round cost no configuration.
#ifndef TALWICK_CONFIG_HEAD_HPP
#define TALWICK_CONFIG_HEAD_HPP

#include <cstddef>
#include <cstdint>

// Fed a file's bytes from its start, in pieces of any size: finds a site
// line or a gateway line as the configuration's own rules read them
// (comments, carriage returns, a byte order mark and case as there). A
// node map holds only records, a number and "=" first: such a line is
// never taken for either.
class config_head
{
  public:
    // True once such a line has been seen; no more bytes are needed then.
    bool feed(const char *data, std::size_t size);

  private:
    void take(char c);

    // The line so far: its bytes but carriage returns and comment, how
    // much of the gateway keyword they end in, whether they began with
    // "site " and are still only digits, and whether the rest of it is a
    // comment (or a record's). Small fields: on DOS each
    // wider one costs code at every use.
    struct line_state {
        std::uint16_t column = 0;
        std::uint8_t keyword_matched = 0;
        bool site_start = true;
        bool digits_only = true;
        bool in_comment = false;
    };
    line_state line;
    std::uint16_t offset = 0;
    std::uint8_t mark_matched = 0;
    bool seen = false;
    bool ended = false; // a Ctrl-Z ends the data
};

#endif
