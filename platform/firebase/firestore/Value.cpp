/*
 * Implements value equality and the database's total order on values. compare() first ranks the
 * kinds, with integers and doubles sharing one rank, then compares within the kind. It goes
 * element by element into arrays and entry by entry into maps. Strings and references go through
 * compareText, which maps UTF-16 code units into code point order. Equality is stricter than
 * compare(): it also needs the same kind.
 */
#include "firebase/firestore/Value.h"

#include <algorithm>
#include <cmath>

namespace firebase::firestore {

const Value::Array* Value::asArray() const
{
    auto p = std::get_if<std::shared_ptr<const Array>>(&m_storage);
    return p ? p->get() : nullptr;
}

const Value::Map* Value::asMap() const
{
    auto p = std::get_if<std::shared_ptr<const Map>>(&m_storage);
    return p ? p->get() : nullptr;
}

bool Value::operator==(const Value& other) const
{
    if (kind() != other.kind())
        return false;
    // NaN never equals itself under ==, so this special case is what lets a double or geo point
    // value equal itself.
    const auto sameDouble = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    switch (kind()) {
    case Kind::Double: return sameDouble(*asDouble(), *other.asDouble());
    case Kind::GeoPoint:
        return sameDouble(asGeoPoint()->latitude, other.asGeoPoint()->latitude) &&
               sameDouble(asGeoPoint()->longitude, other.asGeoPoint()->longitude);
    case Kind::Array: return *asArray() == *other.asArray();
    case Kind::Map: return *asMap() == *other.asMap();
    // The remaining kinds hold no doubles, so the variant's own equality is exact for them.
    default: return m_storage == other.m_storage;
    }
}

namespace {

int typeOrder(Value::Kind k)
{
    switch (k) {
    case Value::Kind::Null: return 0;
    case Value::Kind::Boolean: return 1;
    case Value::Kind::Integer:
    // Both kinds share one rank, so a mixed pair reaches compareNumbers instead of being decided
    // by kind.
    case Value::Kind::Double: return 2;
    case Value::Kind::Timestamp: return 3;
    case Value::Kind::String: return 4;
    case Value::Kind::Bytes: return 5;
    case Value::Kind::Reference: return 6;
    case Value::Kind::GeoPoint: return 7;
    case Value::Kind::Array: return 8;
    case Value::Kind::Map: return 9;
    }
    return 10;
}

template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// NaN first, then by magnitude.
int compareDoubles(double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    return threeWay(x, y);
}

// Exactly, even where the integer has no double of its own (beyond 2^53).
int compareIntegerWithDouble(std::int64_t i, double d)
{
    // 2^63 is the smallest double above every int64, so any d at or above it is larger than i. Any
    // d below -2^63 is smaller. -2^63 itself is an int64 and falls through.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(d))
        return 1;
    if (d >= kTwoTo63)
        return -1;
    if (d < -kTwoTo63)
        return 1;
    // The whole parts decide first, then the fraction. For i = 3 and d = 3.5, both whole parts are
    // 3, and 3.0 < 3.5 gives -1. For i = -3 and d = -3.5, -3.0 > -3.5 gives 1.
    const double whole = std::trunc(d);
    if (const int c = threeWay(i, static_cast<std::int64_t>(whole)); c != 0)
        return c;
    return threeWay(whole, d);
}

int compareNumbers(const Value& a, const Value& b)
{
    if (a.asInteger() && b.asInteger())
        return threeWay(*a.asInteger(), *b.asInteger());
    if (a.asInteger())
        return compareIntegerWithDouble(*a.asInteger(), *b.asDouble());
    if (b.asInteger())
        return -compareIntegerWithDouble(*b.asInteger(), *a.asDouble());
    return compareDoubles(*a.asDouble(), *b.asDouble());
}

// UTF-16 code units order as code points except that surrogates (the code points above U+FFFF)
// fall below U+E000..U+FFFF; this lifts them above.
char32_t codePointOrder(char16_t unit)
{
    if (unit < 0xD800)
        return unit;
    // Units below U+D800 stay, U+E000..U+FFFF move down to D800..F7FF, and surrogates move up to
    // F800..FFFF. For example 0xD83D becomes 0xF83D, above 0xFFFD's 0xF7FD.
    return unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
}

} // namespace

int Value::compare(const Value& a, const Value& b)
{
    const int ta = typeOrder(a.kind());
    const int tb = typeOrder(b.kind());
    // Different ranks decide alone: any boolean sorts before any number, whatever its value.
    if (ta != tb)
        return threeWay(ta, tb);
    switch (a.kind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return threeWay(*a.asBoolean(), *b.asBoolean());
    case Kind::Integer:
    case Kind::Double: return compareNumbers(a, b);
    case Kind::Timestamp: return threeWay(*a.asTimestamp(), *b.asTimestamp());
    case Kind::String: return compareText(*a.asString(), *b.asString());
    case Kind::Bytes: return threeWay(*a.asBytes(), *b.asBytes());
    case Kind::Reference: return compareText(a.asReference()->path, b.asReference()->path);
    case Kind::GeoPoint: {
        const int lat = compareDoubles(a.asGeoPoint()->latitude, b.asGeoPoint()->latitude);
        return lat != 0 ? lat : compareDoubles(a.asGeoPoint()->longitude, b.asGeoPoint()->longitude);
    }
    case Kind::Array: {
        const Array& x = *a.asArray();
        const Array& y = *b.asArray();
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
            if (int c = compare(x[i], y[i]); c != 0)
                return c;
        // When one array is a prefix of the other, the shorter comes first: [1] before [1, 2].
        return threeWay(x.size(), y.size());
    }
    case Kind::Map: {
        const Map& x = *a.asMap();
        const Map& y = *b.asMap();
        auto i = x.begin();
        auto j = y.begin();
        // Entries are walked pairwise in each map's key order; the first differing key, then the
        // first differing value, decides.
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (int c = compareText(i->first, j->first); c != 0)
                return c;
            if (int c = compare(i->second, j->second); c != 0)
                return c;
        }
        return threeWay(x.size(), y.size());
    }
    }
    return 0;
}

int Value::compareText(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    // Only the first differing unit decides. Equal prefixes fall to length, so "ab" comes before
    // "abc".
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return threeWay(codePointOrder(a[i].unicode()), codePointOrder(b[i].unicode()));
    return threeWay(a.size(), b.size());
}

} // namespace firebase::firestore
