// The configuration at the level of lines: DOS text in, normalised lines out.
#ifndef TALWICK_CONFIG_READER_HPP
#define TALWICK_CONFIG_READER_HPP

#include <cstddef>
#include <string_view>

#include "byte_stream.hpp"

// The longest line, its CR LF included. DOS has room for no more, and every
// platform keeps to it, so that a configuration converts the same on all of
// them and any input runs in the same memory.
constexpr std::size_t line_limit = 32767;

// A line handed out may be read this far past its end, within the buffer,
// so that its fields can be copied in fixed sizes.
constexpr std::size_t line_slack = 64;

enum class read_result { line, end, failed };

enum class read_fault { none, io_error, line_too_long, utf16 };

// Why the reading stopped, and on which line, counted from 1.
struct read_failure {
    read_fault fault = read_fault::none;
    unsigned long line = 0;
};

class config_reader
{
  public:
    // Takes the buffer for the whole run at once; ready() says whether it
    // was there. Each line tells whether it may hold `marker`, the first
    // letter of a word the caller looks for on every line. The tests compare
    // the fast path for the common line with the general one, which
    // `general_only` makes the reader take for all.
    config_reader(byte_source &source, char marker, bool general_only = false);
    ~config_reader();
    config_reader(const config_reader &) = delete;
    config_reader &operator=(const config_reader &) = delete;

    bool ready() const { return buffer != nullptr; }

    // Sets `line` to the next line, comment, carriage returns and trailing
    // spaces gone and letters in lower case; the line may be empty. The byte
    // after the text is one that no field or number takes in: a zero, a
    // space, a semicolon, a carriage return or a line feed. The text stays
    // valid until the next call. After `failed`, failure() says why.
    read_result next(std::string_view &line);

    // False when the last line read does not hold the marker.
    bool marked() const { return line_marked; }

    // The physical line that the last line read came from, counted from 1.
    unsigned long line_number() const { return lines; }
    read_failure failure() const { return fault; }

  private:
    void fill();
    void look_at_start();
    read_result fail(read_fault why);
    std::string_view take_plain(char *lf);
    std::string_view take(char *stop, std::size_t ending);

    byte_source &source;
    char *buffer;     // a block, or the longest line, and a zero
    char *begin;      // the first byte not yet handed out
    char *scanned;    // bytes before this hold no line feed
    char *end;        // the end of the data read so far
    char *plain_from; // lines that begin here hold nothing odd
    char *marker_at;  // the next marker, or `end`, once looked for
    bool marker_known = false;
    bool line_marked = true;
    char marker;
    bool data_over = false; // end of file, or a byte 26
    // The start of the file is looked at before any line is read; a fault
    // stops the reading for good.
    enum class reading { start, lines, stopped } phase = reading::start;
    bool general_only;
    read_failure fault;
    unsigned long lines = 0;
};

#endif
