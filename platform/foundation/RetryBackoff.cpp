/*
 * Wraps exponential delays with factor 2 and no jitter in a coroutine wait on a clock timer that
 * the network's return can end early.
 */
#include "foundation/RetryBackoff.h"

#include "foundation/NetworkReachability.h"

#include <QCoroSignal>

namespace foundation {

RetryBackoff::RetryBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest, Clock& clock)
    : m_delays({.initialDelay = first, .factor = 2.0, .maxDelay = longest, .jitter = 0.0}), m_clock(clock)
{}

QCoro::Task<bool> RetryBackoff::wait(Wake wake)
{
    Timer timer(m_clock);
    bool cameBack = false;
    if (wake == Wake::WhenNetworkComesBack)
        QObject::connect(&NetworkReachability::shared(), &NetworkReachability::becameReachable, &timer, [&] {
            cameBack = true;
            timer.stop();
            // Emitting timeout by hand resumes the waiting coroutine at once.
            emit timer.timeout();
        });
    timer.start(m_delays.nextDelay());
    co_await qCoro(&timer, &Timer::timeout);
    co_return cameBack;
}

} // namespace foundation
