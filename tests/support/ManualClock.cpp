/*
 * Keeps armed timers in an unsorted vector with their due time and start order; earliest() picks
 * the next by due time, then order, and advance() moves time to each due timer in turn, removing
 * it before firing it. A timer armed during fire() joins the vector with a later order and fires
 * in the same advance() if due by its end.
 */
#include "support/ManualClock.h"

#include "support/EventLoop.h"

#include <algorithm>

namespace testsupport {

void ManualClock::arm(foundation::Timer& timer, std::chrono::milliseconds delay)
{
    // m_started rises with every arm, giving the tie-break for equal due times.
    m_armed.push_back({&timer, m_now + delay, m_started++});
}

void ManualClock::disarm(foundation::Timer& timer)
{
    // Removes every entry for this timer; disarming one that is not armed does nothing.
    std::erase_if(m_armed, [&](const Armed& a) { return a.timer == &timer; });
}

std::vector<ManualClock::Armed>::const_iterator ManualClock::earliest() const
{
    return std::min_element(m_armed.begin(), m_armed.end(), [](const Armed& a, const Armed& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
}

std::optional<std::chrono::milliseconds> ManualClock::nextDue() const
{
    const auto next = earliest();
    if (next == m_armed.end())
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(next->due - m_now);
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const TimePoint until = m_now + by;
    // A timer that fires may start or stop others; each round takes the earliest one due.
    for (std::optional<std::chrono::milliseconds> next = nextDue(); next && m_now + *next <= until; next = nextDue()) {
        m_now += *next;
        const auto due = earliest();
        foundation::Timer& timer = *due->timer;
        // Erased before firing, so a timer that re-arms itself in fire() keeps its new entry.
        m_armed.erase(due);
        fire(timer);
    }
    // Time ends exactly at until, even when no timer fell due.
    m_now = until;
}

bool ManualClock::fireTimerDueIn(std::chrono::milliseconds delay, int deadlineMs)
{
    const auto armed = [&] {
        // Exact match only: a timer due in 999 ms does not count for a delay of 1000 ms.
        return std::any_of(m_armed.begin(), m_armed.end(), [&](const Armed& a) { return a.due - m_now == delay; });
    };
    if (!waitUntil(armed, deadlineMs))
        return false;
    advance(delay);
    return true;
}

} // namespace testsupport
