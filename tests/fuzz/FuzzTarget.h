#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The fuzz targets: each is a function that takes arbitrary bytes, feeds them to one decoder
// and checks what must hold for any input. The same functions run under libFuzzer (one program
// per target) and in the ordinary test suite, which replays every input kept under
// regressions/<target name>/.
namespace fuzz {

using TargetFunction = void (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;
    TargetFunction run;
};

// The targets linked into this program, in no particular order.
std::vector<Target>& targets();

struct Registration {
    Registration(const char* name, TargetFunction run) { targets().push_back({name, run}); }
};

// What a broken invariant throws. Nothing in a target catches it, so under libFuzzer it ends
// the run as a crash and the input is kept; the replay reports it as a failure.
class InvariantFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void fail(const char* condition, const char* file, int line, const std::string& detail);

} // namespace fuzz

// Defines the target `name`; the body sees `data` and `size`.
#define FUZZ_TARGET(name)                                                                                              \
    static void fuzzTarget_##name(const std::uint8_t* data, std::size_t size);                                         \
    static const ::fuzz::Registration fuzzRegistration_##name(#name, fuzzTarget_##name);                               \
    static void fuzzTarget_##name(const std::uint8_t* data, std::size_t size)

#define FUZZ_CHECK(condition) ((condition) ? void() : ::fuzz::fail(#condition, __FILE__, __LINE__, std::string()))
// The same, with a text that tells more (evaluated only when the check fails).
#define FUZZ_CHECK_MSG(condition, detail)                                                                              \
    ((condition) ? void() : ::fuzz::fail(#condition, __FILE__, __LINE__, (detail)))
