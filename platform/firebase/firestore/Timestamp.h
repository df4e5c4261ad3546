#pragma once

#include <QDateTime>

#include <compare>
#include <cstdint>
#include <optional>

namespace firebase::firestore {

// A point in time as the database stores it: whole seconds since 1970-01-01T00:00:00Z and the
// nanoseconds after them (0 to 999,999,999), from 0001-01-01 up to 9999-12-31T23:59:59.999999999Z.
class Timestamp {
public:
    static constexpr std::int64_t kMinSeconds = -62135596800; // 0001-01-01T00:00:00Z
    static constexpr std::int64_t kMaxSeconds = 253402300799; // 9999-12-31T23:59:59Z

    constexpr Timestamp() = default;
    // Nothing when the value lies outside the database's range or nanoseconds are out of bounds.
    static std::optional<Timestamp> make(std::int64_t seconds, std::int32_t nanoseconds);
    // Seconds and nanoseconds are taken as they are; the caller keeps them in range.
    static constexpr Timestamp fromValidParts(std::int64_t seconds, std::int32_t nanoseconds)
    {
        Timestamp t;
        t.m_seconds = seconds;
        t.m_nanoseconds = nanoseconds;
        return t;
    }
    static Timestamp fromDateTime(const QDateTime& dateTime);
    static Timestamp now();

    constexpr std::int64_t seconds() const { return m_seconds; }
    constexpr std::int32_t nanoseconds() const { return m_nanoseconds; }
    // Seconds since 1970 as a floating-point number.
    double timeIntervalSince1970() const;
    // Millisecond precision.
    QDateTime toDateTime() const;

    constexpr auto operator<=>(const Timestamp&) const = default;

private:
    std::int64_t m_seconds = 0;
    std::int32_t m_nanoseconds = 0;
};

} // namespace firebase::firestore
