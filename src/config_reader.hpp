// The configuration at the level of lines: DOS text in, normalised lines out.
#ifndef TALWICK_CONFIG_READER_HPP
#define TALWICK_CONFIG_READER_HPP

#include <cstddef>
#include <cstring>
#include <string_view>

#include "byte_stream.hpp"
#include "line_feed_bits.hpp"

// The longest line, its CR LF included. DOS has room for no more, and every
// platform keeps to it, so that a configuration converts the same on all of
// them and any input runs in the same memory.
constexpr std::size_t line_limit = 32767;

// A line handed out may be read this far past its end, within the buffer,
// so that its fields can be copied in fixed sizes; and 64 bytes looked at
// for line feeds may run that far past the data.
constexpr std::size_t line_slack = 64;

// The reader's one buffer holds a read block, or a partial line of up to
// line_limit bytes and at least one byte read after it, which tells whether
// the line goes on; and the line feed or zero after the last line. Where
// lines are short, as they are, nearly every read is a whole block. The
// larger of the two, not their sum, as the one segment of DOS has no room
// for more. The slack past it holds no data: fixed-size copies out of a
// line may read into it, and so may the looks at a line's fields, which
// stop at its line feed.
constexpr std::size_t reader_data_size =
    TALWICK_READ_BLOCK > line_limit + 1 ? TALWICK_READ_BLOCK : line_limit + 1;
constexpr std::size_t reader_buffer_size = reader_data_size + 1 + line_slack;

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
    // was there.
    explicit config_reader(byte_source &source);
    ~config_reader();
    config_reader(const config_reader &) = delete;
    config_reader &operator=(const config_reader &) = delete;

    bool ready() const { return buffer != nullptr; }

    // Sets `line` to the next line as it is in the file, its line feed gone
    // and nothing else: the comment, carriage returns and case are still
    // there. A line feed follows it, then line_slack bytes that may be read.
    // It stays valid until the next call. After `failed`, failure() says
    // why. The line of nearly every call is found here, without a call.
    read_result next(std::string_view &line)
    {
        // Before the start of the file is looked at, and once a fault has
        // stopped the reading, no line feed is found here.
        if (char *lf = next_feed()) {
            line = hand_out(lf, lf + 1);
            return read_result::line;
        }
        return next_slowly(line);
    }

    // `line`, the one just handed out, normalised in place: comment,
    // carriage returns and trailing spaces gone; it may be empty. The byte
    // after it is a zero. Letters keep their case.
    std::string_view normalise(std::string_view line);

    // The physical line that the last line read came from, counted from 1.
    unsigned long line_number() const { return lines; }
    read_failure failure() const { return fault; }

  private:
    // The first line feed from `begin` on, before `end`, of a line within
    // the limit; or null, and the slow way decides.
    char *next_feed()
    {
        if constexpr (sixteen_at_once) {
            // Each line is looked at from its start, 64 bytes at once. Nearly
            // every line is shorter, so that the one branch is a safe guess,
            // where a step through fixed windows of 64 would be a guess at
            // each line's end whether the next one ends in the same window.
            // Past `end` the slack holds zeros: a line not read to its end
            // finds no line feed there and goes the slow way. A line feed
            // found is one of a line within the limit.
            static_assert(line_slack + 1 >= 64, "the bytes looked at stay in the buffer");
            for (std::ptrdiff_t at = 0; at < end - begin;) {
                if (std::uint64_t feeds = line_feed_bits(begin + at))
                    return begin + at + __builtin_ctzll(feeds);
                at += 64;
                if (at > std::ptrdiff_t(line_limit - 64))
                    return nullptr;
            }
            return nullptr;
        } else {
            std::size_t left = static_cast<std::size_t>(end - begin);
            auto lf = static_cast<char *>(std::memchr(begin, '\n', left));
            return lf != nullptr && static_cast<std::size_t>(lf - begin) < line_limit ? lf
                                                                                      : nullptr;
        }
    }

    read_result next_slowly(std::string_view &line);
    void fill();
    void look_at_start();
    read_result fail(read_fault why);

    // Only the slow way moves `scanned`, which it takes up from `begin`.
    std::string_view hand_out(char *stop, char *after)
    {
        char *text = begin;
        begin = after;
        ++lines;
        return std::string_view(text, static_cast<std::size_t>(stop - text));
    }

    byte_source &source;
    char *buffer;           // a block, or the longest line, and a line feed
    char *begin;            // the first byte not yet handed out
    char *scanned;          // bytes from `begin` to this hold no line feed
    char *end;              // the end of the data read so far
    bool data_over = false; // end of file, or a byte 26
    // The start of the file is looked at before any line is read; a fault
    // stops the reading for good.
    enum class reading { start, lines, stopped } phase = reading::start;
    read_failure fault;
    unsigned long lines = 0;
};

#endif
