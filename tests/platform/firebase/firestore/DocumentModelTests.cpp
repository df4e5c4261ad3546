/*
 * Unit tests for the document model: Timestamp's valid range and order, Value's equality and its
 * total order across kinds, DocumentSnapshot's identifier and field lookup, and how
 * QueryDefinition::matches applies filters and the order-by field to a plain field map. Every
 * value is built directly, with no database or backend involved.
 */
#include "firebase/firestore/DocumentSnapshot.h"
#include "firebase/firestore/QueryDefinition.h"
#include "firebase/firestore/Timestamp.h"
#include "firebase/firestore/Value.h"

#include <gtest/gtest.h>

#include <limits>

using namespace firebase::firestore;

TEST(Timestamp, CoversYearsOneTo9999)
{
    EXPECT_TRUE(Timestamp::make(Timestamp::kMinSeconds, 0));
    EXPECT_TRUE(Timestamp::make(Timestamp::kMaxSeconds, 999'999'999));
    // The seconds bound holds whatever the nanoseconds are: one second below the minimum fails
    // even with the largest valid nanosecond part.
    EXPECT_FALSE(Timestamp::make(Timestamp::kMinSeconds - 1, 999'999'999));
    EXPECT_FALSE(Timestamp::make(Timestamp::kMaxSeconds + 1, 0));
    EXPECT_FALSE(Timestamp::make(0, 1'000'000'000));
    EXPECT_FALSE(Timestamp::make(0, -1));
    // A negative time keeps a non-negative nanosecond part, so -1.5 s is (-2, 500'000'000), and it
    // must sort before -1 s.
    EXPECT_LT(*Timestamp::make(-2, 500'000'000), *Timestamp::make(-1, 0));
    // -1500 ms converts with the seconds rounded down to -2 and +500 ms carried as nanoseconds,
    // not as (-1, -500'000'000).
    EXPECT_EQ(Timestamp::fromDateTime(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)),
              Timestamp::fromValidParts(-2, 500'000'000));
}

TEST(Value, EqualityIsByKindAndContent)
{
    EXPECT_EQ(Value::map({{"a", Value::array({Value::integer(1)})}}),
              Value::map({{"a", Value::array({Value::integer(1)})}}));
    // Equality needs the same kind: integer 1 and double 1.0 differ here, although compare reports
    // them equal in the ordering test.
    EXPECT_NE(Value::integer(1), Value::number(1.0));
    EXPECT_NE(Value::string("1"), Value::integer(1));
    EXPECT_EQ(Value::null(), Value());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Unlike IEEE comparison, NaN equals NaN, also when nested in arrays and maps, so equality
    // stays reflexive.
    EXPECT_EQ(Value::number(nan), Value::number(nan));
    EXPECT_EQ(Value::map({{"a", Value::array({Value::number(nan)})}}),
              Value::map({{"a", Value::array({Value::number(nan)})}}));
    EXPECT_NE(Value::number(nan), Value::number(0));
}

TEST(Value, OrdersAsTheDatabaseDoes)
{
    // Each entry must sort strictly before the next. Kinds run null, booleans, numbers,
    // timestamps, strings, bytes, references, geo points, arrays, maps, and NaN comes first among
    // numbers. Strings go by code point: U+FFFD precedes U+1F600, although QString stores the
    // latter as a surrogate pair whose first UTF-16 unit, 0xD83D, is below 0xFFFD.
    const Value ordered[] = {
        Value::null(),
        Value::boolean(false),
        Value::boolean(true),
        Value::number(std::numeric_limits<double>::quiet_NaN()),
        Value::integer(-5),
        Value::number(1.5),
        Value::integer(2),
        Value::timestamp(Timestamp::fromValidParts(1, 0)),
        Value::string("B"),
        Value::string("a"),
        Value::string(QString::fromUtf8("\u00e9")),
        Value::string(QString::fromUtf8("\ufffd")),
        Value::string(QString::fromUtf8("\U0001F600")),
        Value::string(QString::fromUtf8("\U0001F600a")),
        Value::bytes("\x01"),
        Value::reference("a/b"),
        Value::geoPoint({1, 2}),
        Value::array({}),
        Value::array({Value::integer(1)}),
        Value::map({}),
    };
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(Value::compare(ordered[i], ordered[i + 1]), 0) << i;
        EXPECT_GT(Value::compare(ordered[i + 1], ordered[i]), 0) << i;
    }
    EXPECT_EQ(Value::compare(Value::integer(2), Value::number(2.0)), 0) << "numbers compare by magnitude";
}

// Sorting relies on the order being total: where a double cannot hold an integer exactly, or a
// geo point holds NaN, values still order one way only.
TEST(Value, NumbersOrderByTheirExactMagnitude)
{
    // Above 2^53 a double cannot hold every integer, so 2^53 + 1 rounds to 2^53 on conversion; an
    // exact comparison must still put the double below it.
    constexpr std::int64_t twoTo53 = std::int64_t{1} << 53;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each pair lists the smaller value first. INT64_MAX converts to the double 2^63 yet must sort
    // below it. NaN and negative infinity both sort below the smallest integer, and a NaN
    // coordinate sorts below every real one.
    const struct {
        Value less, greater;
    } cases[] = {
        {Value::number(static_cast<double>(twoTo53)), Value::integer(twoTo53 + 1)},
        {Value::integer(-twoTo53 - 1), Value::number(-static_cast<double>(twoTo53))},
        {Value::integer(std::numeric_limits<std::int64_t>::max()), Value::number(9223372036854775808.0)},
        {Value::number(-9223372036854775808.0 * 2), Value::integer(std::numeric_limits<std::int64_t>::min())},
        {Value::integer(2), Value::number(2.5)},
        {Value::number(-2.5), Value::integer(-2)},
        {Value::number(nan), Value::integer(std::numeric_limits<std::int64_t>::min())},
        {Value::number(-std::numeric_limits<double>::infinity()),
         Value::integer(std::numeric_limits<std::int64_t>::min())},
        {Value::geoPoint({nan, 0}), Value::geoPoint({-90, 0})},
        {Value::geoPoint({1, nan}), Value::geoPoint({1, -180})},
    };
    for (const auto& c : cases) {
        EXPECT_LT(Value::compare(c.less, c.greater), 0) << &c - cases;
        EXPECT_GT(Value::compare(c.greater, c.less), 0) << &c - cases;
    }
    // INT64_MIN is exactly -2^63, which a double holds exactly, so here the two kinds compare
    // equal.
    EXPECT_EQ(
        Value::compare(Value::integer(std::numeric_limits<std::int64_t>::min()), Value::number(-9223372036854775808.0)),
        0);
    // Geo points with NaN in the same place compare equal, which keeps compare reflexive.
    EXPECT_EQ(Value::compare(Value::geoPoint({nan, 1}), Value::geoPoint({nan, 1})), 0);
}

TEST(DocumentSnapshot, IdentifierIsTheLastPathSegment)
{
    // The identifier is the path's last segment, after the final slash.
    DocumentSnapshot doc("events/abc", {{"x", Value::integer(1)}});
    EXPECT_EQ(doc.documentId(), "abc");
    ASSERT_NE(doc.field("x"), nullptr);
    // Field lookup uses the exact, case-sensitive name and gives null for an absent field.
    EXPECT_EQ(doc.field("X"), nullptr);
}

TEST(QueryDefinition, FiltersAndOrderedFieldPresence)
{
    QueryDefinition q;
    q.collection = "events";
    q.filters = {{"userId", FieldFilter::Op::Equal, Value::string("u")},
                 {"authorizedUids", FieldFilter::Op::ArrayContains, Value::string("u")},
                 {"webhookId", FieldFilter::Op::In, Value::array({Value::string("a"), Value::string("b")})}};
    // Ordering on a field also makes that field's presence a condition of a match.
    q.orderBy = OrderBy{"timestamp", true};
    Value::Map doc{{"userId", Value::string("u")},
                   {"authorizedUids", Value::array({Value::string("x"), Value::string("u")})},
                   {"webhookId", Value::string("b")},
                   {"timestamp", Value::timestamp({})}};
    EXPECT_TRUE(q.matches(doc));
    auto missingOrder = doc;
    missingOrder.erase("timestamp");
    // Without the order-by field the document fails, although every filter still holds.
    EXPECT_FALSE(q.matches(missingOrder));
    auto otherHook = doc;
    otherHook["webhookId"] = Value::string("c");
    EXPECT_FALSE(q.matches(otherHook));
    auto notArray = doc;
    notArray["authorizedUids"] = Value::string("u");
    // ArrayContains needs the field to be an array; a plain string equal to the sought value does
    // not count.
    EXPECT_FALSE(q.matches(notArray));
}
