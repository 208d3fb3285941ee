// What the program asks of the operating system. Each platform answers in a
// file of its own: system_posix.cpp, system_win32.cpp and system_dos.cpp.
#ifndef TALWICK_SYSTEM_HPP
#define TALWICK_SYSTEM_HPP

#include <cstddef>
#include <cstdint>

#include "byte_stream.hpp"
#include "out_buffer.hpp"

// An open file: a descriptor, a HANDLE or a DOS handle.
struct os_file final : byte_source, byte_sink {
    std::ptrdiff_t read(char *data, std::size_t size) override;
    bool write(const char *data, std::size_t size) override;
    std::intptr_t handle = -1;
};

// Called first: makes sure that a console that is closed, or closes while
// the program runs, and the signals that end it can never cost the node map.
void start_process();

// Standard output. The console is a report only: its write errors are
// ignored, and the conversion goes on.
os_file console_file();
bool console_is_terminal();
line_ends console_line_ends();

// Whether "/?" asks for help, as on DOS and Windows.
bool takes_slash_options();

// For reading, shared: other programs may still read and write the
// configuration meanwhile. False for a missing or unreadable file, and for
// a directory, before the node map is touched.
bool open_input(const char *name, os_file &file);
void close_file(os_file &file);

enum class open_result { ok, failed, is_input };

// The node map is written to a new file beside it, which replaces it whole
// once complete; a node map that is no plain file (a device), or that only
// the file itself can hold, is written in place. Whatever fails, nothing
// that may be the configuration is opened for writing.
open_result open_node_map(const char *name, const os_file &input, os_file &map);

// The map is complete: writes it through to the disk and puts it in place.
// False if that failed; the earlier node map then stays as it was.
bool replace_node_map(os_file &map);

// The run failed: the new map goes, and the earlier one stays.
void discard_node_map(os_file &map);

#endif
