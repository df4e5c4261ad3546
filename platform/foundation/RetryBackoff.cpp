#include "foundation/RetryBackoff.h"

#include "foundation/NetworkReachability.h"

#include <QCoroSignal>
#include <QCoroTimer>

#include <algorithm>

namespace foundation {

namespace {
double timeScale = 1.0;
}

RetryBackoff::RetryBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest)
    : m_next(first), m_longest(longest)
{}

QCoro::Task<bool> RetryBackoff::wait(Wake wake)
{
    const std::chrono::milliseconds delay = nextDelay();
    m_next = std::min(m_next * 2, m_longest);
    if (wake == Wake::AfterDelay) {
        co_await QCoro::sleepFor(delay);
        co_return false;
    }
    const auto cameBack = co_await qCoro(&NetworkReachability::shared(), &NetworkReachability::becameReachable, delay);
    co_return cameBack.has_value();
}

void RetryBackoff::setTimeScaleForTesting(double scale)
{
    timeScale = scale;
}

std::chrono::milliseconds RetryBackoff::scaled(std::chrono::milliseconds duration)
{
    return std::chrono::milliseconds(std::max<qint64>(1, qint64(double(duration.count()) * timeScale)));
}

} // namespace foundation
