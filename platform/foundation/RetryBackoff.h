#pragma once

#include "foundation/Clock.h"
#include "foundation/ExponentialBackoff.h"

#include <QCoroTask>

#include <chrono>

namespace foundation {

// The waits between attempts of something that failed for a passing reason (no network yet, a
// service that is not up yet): the first wait, then each one twice the one before, never above
// the longest, without jitter. The waits run on `clock`. Main thread only.
class RetryBackoff {
public:
    enum class Wake {
        AfterDelay,           // waits out the whole delay
        WhenNetworkComesBack, // ends early when the desktop reports the network back
    };

    RetryBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest, Clock& clock = Clock::system());

    // Waits before the next attempt; every call lengthens the wait after it. True when the
    // network came back before the delay was over.
    QCoro::Task<bool> wait(Wake wake);

private:
    ExponentialBackoff m_delays;
    Clock& m_clock;
};

} // namespace foundation
