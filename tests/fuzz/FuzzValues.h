/*
 * Turns fuzz input into awkward test data: texts, doubles, integers, timestamps and whole database
 * values, plus a way to compare values that treats NaN as equal to NaN. Every generator draws its
 * choices from the same Input in turn, so the bytes decide both which case is taken and what it
 * holds. value recurses through arrays and maps, lowering the depth at each level, and uses the
 * text, number and timestamp generators for its leaves. identical is the check that pairs with
 * these generators: it compares what they build without tripping over NaN, and it can optionally
 * ignore the sign of zero.
 */
#pragma once

#include "FuzzInput.h"

#include "firebase/firestore/Timestamp.h"
#include "firebase/firestore/Value.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>

namespace fuzz {

namespace fs = firebase::firestore;

// Texts that make trouble: canonically equivalent spellings (composed, decomposed, in another
// order of marks), look-alikes that are not equivalent, halves of surrogate pairs, NUL, the
// raw values of the event kinds in and out of case.
inline const QStringList& awkwardTexts()
{
    // The list is built once and shared. Its order matters because entries are picked by index, so
    // a kept input's meaning depends on where each text sits.
    static const QStringList texts = {
        QString(),
        QStringLiteral("push"),
        QStringLiteral("feed"),
        QStringLiteral("widget"),
        QStringLiteral("unknown"),
        QStringLiteral("Push"),
        QStringLiteral("Standard"),
        QStringLiteral("wh1"),
        QString::fromUtf8("\u00e9"),
        QString::fromUtf8("e\u0301"),
        QString::fromUtf8("\u1ea1\u0301"),
        QString::fromUtf8("a\u0323\u0301"),
        QString::fromUtf8("a\u0301\u0323"),
        QString::fromUtf8("\u212b"), // angstrom sign, equivalent to U+00C5
        QString::fromUtf8("\u00c5"),
        QString::fromUtf8("A\u030a"),
        QString::fromUtf8("\ufb01"), // compatibility ligature, not equivalent to "fi"
        QStringLiteral("fi"),
        QString::fromUtf8("\ud55c"),
        QString::fromUtf8("\u1112\u1161\u11ab"),
        QString::fromUtf8("\U0001F600"),
        QString(QChar(0xD83D)),
        QString(QChar(0xDE00)),
        QString(QChar(0)),
    };
    return texts;
}

inline QString text(Input& in)
{
    const QStringList& awkward = awkwardTexts();
    // On a set flag, one awkward text is returned whole. Otherwise the result joins zero to three
    // pieces, each either an awkward text or up to four code units from utf16. With zero pieces
    // the result is empty.
    if (in.flag())
        return awkward.at(in.below(static_cast<std::uint32_t>(awkward.size())));
    // Pieces of awkward texts, or any code units.
    QString out;
    const int pieces = static_cast<int>(in.below(4));
    for (int i = 0; i < pieces; ++i)
        out += in.flag() ? awkward.at(in.below(static_cast<std::uint32_t>(awkward.size()))) : in.utf16(4);
    return out;
}

// The same text, or one canonically equivalent to it spelt differently.
inline QString respelt(Input& in, const QString& text)
{
    // Returns normal form C, normal form D, or the text unchanged. All three are canonically
    // equivalent, so any code that normalises before comparing must treat them alike.
    switch (in.below(3)) {
    case 0: return text.normalized(QString::NormalizationForm_C);
    case 1: return text.normalized(QString::NormalizationForm_D);
    default: return text;
    }
}

inline double awkwardDouble(Input& in)
{
    // These values trip naive comparisons: NaN is unequal to itself, and -0.0 == 0.0 holds
    // although its sign bit is set. Infinity tests overflow handling.
    switch (in.below(6)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return -0.0;
    case 2: return std::numeric_limits<double>::infinity();
    case 3: return 9007199254740993.0; // 2^53 + 1 rounds to 2^53
    case 4: return static_cast<double>(in.below(4));
    default: return in.raw<double>();
    }
}

inline std::int64_t awkwardInteger(Input& in)
{
    // The cases give the int64 extremes and the values 2^53 to 2^53+2. Among those, 2^53+1 has no
    // exact double, so any conversion through double shows up there.
    switch (in.below(5)) {
    case 0: return std::numeric_limits<std::int64_t>::max();
    case 1: return std::numeric_limits<std::int64_t>::min();
    case 2: return (std::int64_t(1) << 53) + static_cast<std::int64_t>(in.below(3));
    case 3: return static_cast<std::int64_t>(in.below(4));
    default: return in.raw<std::int64_t>();
    }
}

inline fs::Timestamp timestamp(Input& in)
{
    const std::int64_t seconds = in.flag() ? static_cast<std::int64_t>(in.below(4)) : in.raw<std::int64_t>();
    const std::int64_t span = fs::Timestamp::kMaxSeconds - fs::Timestamp::kMinSeconds + 1;
    // The seconds are folded into the valid range with a non-negative modulo. C++ % keeps the sign
    // of the dividend, so adding span and reducing again is needed. For example, -1 becomes
    // kMinSeconds + span - 1, which is kMaxSeconds. fromValidParts therefore always gets seconds
    // in range and nanoseconds below 10^9.
    const std::int64_t inRange = fs::Timestamp::kMinSeconds + ((seconds % span) + span) % span;
    return fs::Timestamp::fromValidParts(inRange, static_cast<std::int32_t>(in.below(1'000'000'000)));
}

// A value of any kind the database stores, nested at most `depth` deep.
inline fs::Value value(Input& in, int depth = 2)
{
    // At depth 0 only the ten scalar cases can be drawn, which ends the recursion; the default
    // depth of 2 allows two nested container levels. Strings get two of the cases.
    switch (in.below(depth > 0 ? 12 : 10)) {
    case 0: return fs::Value::null();
    case 1: return fs::Value::boolean(in.flag());
    case 2: return fs::Value::integer(awkwardInteger(in));
    case 3: return fs::Value::number(awkwardDouble(in));
    case 4: return fs::Value::timestamp(timestamp(in));
    case 5:
    case 6: return fs::Value::string(text(in));
    case 7: return fs::Value::bytes(in.bytes(4));
    case 8: return fs::Value::reference(QStringLiteral("events/") + text(in));
    case 9: return fs::Value::geoPoint(fs::GeoPoint{awkwardDouble(in), awkwardDouble(in)});
    case 10: {
        fs::Value::Array items;
        for (int i = static_cast<int>(in.below(4)); i > 0; --i)
            items.push_back(value(in, depth - 1));
        return fs::Value::array(std::move(items));
    }
    default: {
        fs::Value::Map fields;
        for (int i = static_cast<int>(in.below(4)); i > 0; --i) {
            QString key = text(in);
            // insert_or_assign keeps the last value for a repeated key, so a map can end up with
            // fewer entries than were drawn.
            fields.insert_or_assign(std::move(key), value(in, depth - 1));
        }
        return fs::Value::map(std::move(fields));
    }
    }
}

// Whether two values hold the same content, NaN equal to NaN; zero and minus zero are the same
// unless `signOfZero` tells them apart.
inline bool identical(const fs::Value& a, const fs::Value& b, bool signOfZero = true)
{
    using Kind = fs::Value::Kind;
    // Values of different kinds never match here, for example integer 1 and double 1.0.
    if (a.kind() != b.kind())
        return false;
    const auto sameDouble = [signOfZero](double x, double y) {
        // NaN matches NaN. With signOfZero set, -0.0 and 0.0 differ through signbit even though ==
        // holds for them.
        return (std::isnan(x) && std::isnan(y)) || (x == y && (!signOfZero || std::signbit(x) == std::signbit(y)));
    };
    switch (a.kind()) {
    case Kind::Double: return sameDouble(*a.asDouble(), *b.asDouble());
    case Kind::GeoPoint:
        return sameDouble(a.asGeoPoint()->latitude, b.asGeoPoint()->latitude) &&
               sameDouble(a.asGeoPoint()->longitude, b.asGeoPoint()->longitude);
    case Kind::Array: {
        const fs::Value::Array& x = *a.asArray();
        const fs::Value::Array& y = *b.asArray();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!identical(x[i], y[i], signOfZero))
                return false;
        return true;
    }
    case Kind::Map: {
        const fs::Value::Map& x = *a.asMap();
        const fs::Value::Map& y = *b.asMap();
        if (x.size() != y.size())
            return false;
        // Entries are paired by position in each map's iteration order. Keys are compared code
        // unit by code unit, so two equivalent keys spelt differently do not match.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !identical(i->second, j->second, signOfZero))
                return false;
        return true;
    }
    // The remaining kinds fall back on Value's own equality.
    default: return a == b;
    }
}

} // namespace fuzz
