#pragma once

#include <chrono>
#include <functional>

namespace foundation {

// The rule for the waits between attempts of something that failed: the first wait is the
// initial delay, each later one `factor` times the one before, never above the cap, each shifted
// at random by up to `jitter` of itself so that many clients do not retry in step.
class ExponentialBackoff {
public:
    struct Policy {
        std::chrono::milliseconds initialDelay{1000};
        double factor = 1.5;
        std::chrono::milliseconds maxDelay{60000};
        double jitter = 0.5; // fraction of the delay, 0 to 1
    };
    // `random` gives numbers in [0, 1); without one the system's generator is used.
    explicit ExponentialBackoff(Policy policy, std::function<double()> random = {});

    // The wait before the next attempt; every call lengthens the one after it.
    std::chrono::milliseconds nextDelay();
    // The server answered: the next failure waits the initial delay again.
    void reset() { m_base = 0; }
    // The next wait is the cap (shifted below it by the jitter); later ones stay there until a
    // reset.
    void toMaximum() { m_base = static_cast<double>(m_policy.maxDelay.count()); }

    const Policy& policy() const { return m_policy; }

private:
    Policy m_policy;
    std::function<double()> m_random;
    double m_base = 0; // milliseconds; 0 before the first failure
};

} // namespace foundation
