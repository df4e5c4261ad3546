#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace foundation {

class Timer;

// Where the waits of the retrying code take their time from: the steady clock and Qt's timers,
// or in tests a clock that they move on themselves. Main thread only; a clock outlives its timers.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // The steady clock of the system, with QTimers.
    static Clock& system();

protected:
    friend class Timer;
    // A timer is started or stopped; a started one is handed to fire() once it is due.
    virtual void arm(Timer& timer, std::chrono::milliseconds delay) = 0;
    virtual void disarm(Timer& timer) = 0;
    static void fire(Timer& timer);
};

// A single-shot timer of a clock, used like a single-shot QTimer: timeout() once, the interval
// after start(), unless it is stopped or started again before.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~Timer() override;

    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    std::chrono::milliseconds interval() const { return m_interval; }
    void start();
    void start(std::chrono::milliseconds interval);
    void stop();
    bool isActive() const { return m_active; }

signals:
    void timeout();

private:
    friend class Clock;
    friend class SystemClock;

    Clock& m_clock;
    std::chrono::milliseconds m_interval{0};
    bool m_active = false;
    QTimer m_systemTimer; // what the system clock arms
};

} // namespace foundation
