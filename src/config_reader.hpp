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
        read_result got = next_slowly(line);
        if (got == read_result::line)
            look_for_feeds(scanned);
        return got;
    }

    // `line`, the one just handed out, normalised in place: comment,
    // carriage returns and trailing spaces gone; it may be empty. The byte
    // after it is a zero. Letters keep their case.
    std::string_view normalise(std::string_view line);

    // The physical line that the last line read came from, counted from 1.
    unsigned long line_number() const { return lines; }
    read_failure failure() const { return fault; }

  private:
    // The first line feed from `scanned` on, before `end`, of a line within
    // the limit; or null, and the slow way decides.
    char *next_feed()
    {
        if constexpr (sixteen_at_once) {
            // The line starts within the window or before it, and ends in
            // it: looked at before each step to the next window, its length
            // needs no look at each line.
            // The window steps on only where 64 bytes of data follow it; the
            // last few lines of what was read go the slow way.
            while (feeds == 0) {
                if (end - window <= 128 || window - begin >= std::ptrdiff_t(line_limit - 128))
                    return nullptr;
                window += 64;
                feeds = line_feed_bits(window);
            }
            char *lf = window + __builtin_ctzll(feeds);
            feeds &= feeds - 1;
            return lf;
        } else {
            std::size_t left = static_cast<std::size_t>(end - scanned);
            auto lf = static_cast<char *>(std::memchr(scanned, '\n', left));
            return lf != nullptr && static_cast<std::size_t>(lf - begin) < line_limit ? lf
                                                                                      : nullptr;
        }
    }

    // Marks the line feeds of the 64 bytes from `from` that are data.
    void look_for_feeds(char *from)
    {
        if constexpr (sixteen_at_once) {
            static_assert(line_slack + 1 >= 64, "the bytes looked at stay in the buffer");
            window = from;
            auto data = static_cast<std::size_t>(end - from);
            if (data == 0)
                feeds = 0;
            else if (data < 64)
                feeds = line_feed_bits(from) & ((std::uint64_t(1) << data) - 1);
            else
                feeds = line_feed_bits(from);
        }
    }

    read_result next_slowly(std::string_view &line);
    void fill();
    void look_at_start();
    read_result fail(read_fault why);

    std::string_view hand_out(char *stop, char *after)
    {
        char *text = begin;
        begin = scanned = after;
        ++lines;
        taken = text;
        return std::string_view(text, static_cast<std::size_t>(stop - text));
    }

    byte_source &source;
    char *buffer;  // a block, or the longest line, and a line feed
    char *begin;   // the first byte not yet handed out
    char *scanned; // bytes before this hold no line feed
    char *end;     // the end of the data read so far
    char *taken;   // the last line handed out
    // The 64 bytes looked at for line feeds, and the bits of those after
    // `scanned`.
    char *window;
    std::uint64_t feeds = 0;
    bool data_over = false; // end of file, or a byte 26
    // The start of the file is looked at before any line is read; a fault
    // stops the reading for good.
    enum class reading { start, lines, stopped } phase = reading::start;
    read_failure fault;
    unsigned long lines = 0;
};

#endif
