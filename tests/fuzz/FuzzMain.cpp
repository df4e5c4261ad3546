// The libFuzzer entry of a program built from one target.

#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<fuzz::Target>& all = fuzz::targets();
    if (all.size() != 1) {
        std::fprintf(stderr, "a fuzz program is built from exactly one target, not %zu\n", all.size());
        std::abort();
    }
    all.front().run(data, size);
    return 0;
}
