// The case of the letters A to Z alone, the same in every locale: the
// configuration's keywords are ASCII, and its other bytes stay as they are.
#ifndef TALWICK_ASCII_CASE_HPP
#define TALWICK_ASCII_CASE_HPP

constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

#endif
