#pragma once

#include <QCoroTask>

#include <chrono>

namespace foundation {

// The waits between attempts of something that failed for a passing reason (no network yet, a
// service that is not up yet): the first wait, then each one twice the one before, never above
// the longest. Main thread only.
class RetryBackoff {
public:
    enum class Wake {
        AfterDelay,           // waits out the whole delay
        WhenNetworkComesBack, // ends early when the desktop reports the network back
    };

    RetryBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    // Waits before the next attempt; every call lengthens the wait after it. True when the
    // network came back before the delay was over.
    QCoro::Task<bool> wait(Wake wake);
    // The wait the next call of wait() takes.
    std::chrono::milliseconds nextDelay() const { return scaled(m_next); }

    // Tests: every duration of a backoff, its waits and the limits its users derive with
    // scaled(), is multiplied by `scale` (1 undoes it).
    static void setTimeScaleForTesting(double scale);
    static std::chrono::milliseconds scaled(std::chrono::milliseconds duration);

private:
    std::chrono::milliseconds m_next;
    std::chrono::milliseconds m_longest;
};

} // namespace foundation
