// Opening the two files: the one place where the platforms differ.
#ifndef TALWICK_OPEN_FILES_HPP
#define TALWICK_OPEN_FILES_HPP

#include <cstdio>

// For reading in binary mode, shared: other programs may still read and
// write the configuration meanwhile. A directory does not open.
std::FILE *open_input(const char *name);

// For writing in binary mode: created, or emptied if it exists.
std::FILE *open_output(const char *name);

// Whether `name` is the file that `input` has open, under any name or link.
bool is_same_file(std::FILE *input, const char *name);

bool is_terminal(std::FILE *stream);

#endif
