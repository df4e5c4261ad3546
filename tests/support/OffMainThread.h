#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Runs `work` on a thread of its own and waits for it.
inline void runOnAnotherThread(const std::function<void()>& work)
{
    std::thread(work).join();
}

// Expects `work`, run on another thread, to be caught by the main-thread check, which names
// `function` (a regular expression) and ends the program, as it does in the test programs. The
// death test starts the program afresh, since a fork would not copy the threads of Qt and gRPC.
inline void expectCaughtOffMainThread(const std::function<void()>& work, const std::string& function)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(runOnAnotherThread(work), function + ".* was called off the main thread");
}

} // namespace testsupport
