/*
 * Connects timers to real time: the system clock reads the steady clock and arms each timer's own
 * single-shot QTimer, whose timeout goes through Clock::fire, where the timer's active flag
 * decides whether timeout() is emitted.
 */
#include "foundation/Clock.h"

namespace foundation {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

protected:
    void arm(Timer& timer, std::chrono::milliseconds delay) override { timer.m_systemTimer.start(delay); }
    void disarm(Timer& timer) override { timer.m_systemTimer.stop(); }
};

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

void Clock::fire(Timer& timer)
{
    if (!timer.m_active)
        return;
    // The flag is cleared before emitting, so a slot that restarts the timer finds it inactive and
    // arms a fresh wait.
    timer.m_active = false;
    emit timer.timeout();
}

Timer::Timer(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock)
{
    m_systemTimer.setSingleShot(true);
    connect(&m_systemTimer, &QTimer::timeout, this, [this] { Clock::fire(*this); });
}

Timer::~Timer()
{
    stop();
}

void Timer::start()
{
    // Stopping first disarms any pending firing, so a restart always waits a full new interval.
    stop();
    m_active = true;
    m_clock.arm(*this, m_interval);
}

void Timer::start(std::chrono::milliseconds interval)
{
    m_interval = interval;
    start();
}

void Timer::stop()
{
    if (!m_active)
        return;
    m_active = false;
    m_clock.disarm(*this);
}

} // namespace foundation
