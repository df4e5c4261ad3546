/*
 * Delays come from a base that grows by the factor up to the cap, then are shifted by a random
 * number from the injected source or the system's generator.
 */
#include "foundation/ExponentialBackoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace foundation {

ExponentialBackoff::ExponentialBackoff(Policy policy, std::function<double()> random)
    : m_policy(policy), m_random(std::move(random))
{
    if (!m_random)
        m_random = [] { return QRandomGenerator::global()->generateDouble(); };
}

std::chrono::milliseconds ExponentialBackoff::nextDelay()
{
    const double cap = static_cast<double>(m_policy.maxDelay.count());
    // A base of 0 means no failure yet; the defaults give 1000, 1500, 2250 ms and so on up to
    // 60000.
    m_base = m_base <= 0 ? static_cast<double>(m_policy.initialDelay.count()) : m_base * m_policy.factor;
    m_base = std::min(m_base, cap);
    const double jitter = std::clamp(m_policy.jitter, 0.0, 1.0);
    // With jitter 0.5 and base 2000, a random 0.25 gives 2000 × (1 − 0.25) = 1500 ms; the result
    // is clamped to [0, cap] and rounded.
    const double shifted = m_base * (1.0 + jitter * (2.0 * m_random() - 1.0));
    return std::chrono::milliseconds(static_cast<long long>(std::llround(std::clamp(shifted, 0.0, cap))));
}

} // namespace foundation
