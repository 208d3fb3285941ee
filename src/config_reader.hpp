// The configuration at the level of lines: DOS text in, normalised lines out.
#ifndef TALWICK_CONFIG_READER_HPP
#define TALWICK_CONFIG_READER_HPP

#include <cstddef>
#include <string_view>

#include "byte_stream.hpp"

enum class read_result { line, end, error };

// Holds `line_buffer`, which grows to the longest line and is then reused:
// a line of any length is one line.
class line_reader
{
  public:
    explicit line_reader(byte_source &source);
    ~line_reader();
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;

    bool ready() const { return line_buffer != nullptr; }

    // The physical line that the last line read came from, counted from 1.
    unsigned long line_number = 0;

  private:
    friend read_result read_config_line(line_reader &reader, std::string_view &line);
    void fill();
    std::string_view take(std::size_t length, std::size_t ending);

    byte_source &source;
    char *line_buffer;
    std::size_t capacity;
    std::size_t begin = 0;   // the first byte not yet handed out
    std::size_t scanned = 0; // bytes before this hold no line feed
    std::size_t end = 0;     // the end of the data read so far
    bool data_over = false;  // end of file, or a byte 26
    bool read_failed = false;
};

// Sets `line` to the next line, comment, carriage returns and trailing spaces
// gone and letters in lower case; the line may be empty. A zero byte follows
// the text, as it ends a C string. The text stays valid until the next call.
read_result read_config_line(line_reader &reader, std::string_view &line);

// Drops the spaces at the end of `text`; tabs stay.
std::string_view trim_line_end(std::string_view text);

#endif
