/*
 * Holds the single list that FUZZ_TARGET registrations append to, and fail, which the check macros
 * call to print a broken invariant and throw.
 */
#include "FuzzTarget.h"

#include <cstdio>

namespace fuzz {

std::vector<Target>& targets()
{
    // The list is built on first use, so static registrations in any translation unit find it
    // ready, whatever order their initialisers run in.
    static std::vector<Target> all;
    return all;
}

void fail(const char* condition, const char* file, int line, const std::string& detail)
{
    std::string message = std::string(file) + ":" + std::to_string(line) + ": " + condition;
    if (!detail.empty())
        message += " (" + detail + ")";
    std::fprintf(stderr, "invariant broken: %s\n", message.c_str());
    throw InvariantFailure(message);
}

} // namespace fuzz
