// The conversion said as plainly as it can be, from the bytes of a
// configuration to the console's lines and the node map: the reference that
// the tests and the fuzzer hold the program's road to. It shares no code
// with the program, reads nothing in blocks and looks at one byte at a time.
#ifndef TALWICK_TESTS_REFERENCE_CONVERT_HPP
#define TALWICK_TESTS_REFERENCE_CONVERT_HPP

#include <string_view>

#include "memory_run.hpp"

memory_run reference_convert(std::string_view config);

#endif
