#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testsupport {

// Names a parameterised case after its `name` member, letters and digits only.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string out;
    for (const char* c = info.param.name; *c; ++c)
        out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return out;
}

} // namespace testsupport
