// How a text line ends: the console's way on this platform, or DOS's.
#ifndef TALWICK_LINE_ENDS_HPP
#define TALWICK_LINE_ENDS_HPP

enum class line_ends { lf, crlf };

#endif
