/*
 * Converts timestamps to and from checked parts, QDateTime and fractional seconds since 1970. Only
 * make() checks the range.
 */
#include "firebase/firestore/Timestamp.h"

namespace firebase::firestore {

std::optional<Timestamp> Timestamp::make(std::int64_t seconds, std::int32_t nanoseconds)
{
    if (seconds < kMinSeconds || seconds > kMaxSeconds || nanoseconds < 0 || nanoseconds > 999'999'999)
        return std::nullopt;
    return fromValidParts(seconds, nanoseconds);
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime)
{
    const std::int64_t ms = dateTime.toMSecsSinceEpoch();
    std::int64_t seconds = ms / 1000;
    // Division truncates toward zero, so times before 1970 give a negative remainder. -1500 ms
    // first gives -1 s and -500, corrected to -2 s and 500 ms, that is 500,000,000 ns.
    std::int64_t rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return fromValidParts(seconds, static_cast<std::int32_t>(rest * 1'000'000));
}

Timestamp Timestamp::now()
{
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

double Timestamp::timeIntervalSince1970() const
{
    return static_cast<double>(m_seconds) + static_cast<double>(m_nanoseconds) / 1e9;
}

QDateTime Timestamp::toDateTime() const
{
    // Nanoseconds below a millisecond are dropped: 1 s and 1,999,999 ns give 1001 ms.
    return QDateTime::fromMSecsSinceEpoch(m_seconds * 1000 + m_nanoseconds / 1'000'000, Qt::UTC);
}

} // namespace firebase::firestore
