// What the unit tests share: the conversion in memory and the names of the
// cases of a table.
#ifndef TALWICK_TESTS_HARNESS_HPP
#define TALWICK_TESTS_HARNESS_HPP

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "memory_run.hpp"
#include "memory_stream.hpp"

// A test name from a case's `what`.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case> &info)
{
    std::string name = info.param.what;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

#endif
