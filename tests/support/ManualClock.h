#pragma once

#include "foundation/Clock.h"

#include <chrono>
#include <optional>
#include <vector>

namespace testsupport {

// A clock that stands still until the test moves it on: its timers fire, in the order they are
// due, only within advance(). Main thread only.
class ManualClock final : public foundation::Clock {
public:
    TimePoint now() const override { return m_now; }

    // Moves time on by `by`, firing every timer due meanwhile at its own time.
    void advance(std::chrono::milliseconds by);
    // The delay after which the next timer is due, if one is armed.
    std::optional<std::chrono::milliseconds> nextDue() const;
    // Waits (running the event loop, up to the deadline) until a timer due in `delay` is armed,
    // then moves time on by `delay`, so that it fires. False if none was armed in time.
    bool fireTimerDueIn(std::chrono::milliseconds delay, int deadlineMs = 10000);

protected:
    void arm(foundation::Timer& timer, std::chrono::milliseconds delay) override;
    void disarm(foundation::Timer& timer) override;

private:
    struct Armed {
        foundation::Timer* timer;
        TimePoint due;
        quint64 order; // timers due at the same time fire in the order they were started
    };
    std::vector<Armed>::const_iterator earliest() const;

    TimePoint m_now{};
    quint64 m_started = 0;
    std::vector<Armed> m_armed;
};

} // namespace testsupport
