/*
 * Checks Serializer's mapping between the library's values, documents and queries and Firestore v1
 * protos, for one fixed project and default database. Each Value kind must round-trip through
 * encoded bytes and arrive with the expected wire kind. References and document names must carry
 * full resource names on the wire. Filters, ordering and limits must land in a StructuredQuery,
 * field names that are not identifiers must be quoted, and targets must carry their id, parent and
 * resume token.
 */
#include "firebase/firestore/grpc/Serializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace firebase::firestore;

namespace {

const Serializer serializer(QStringLiteral("demo-project"), QStringLiteral("(default)"));
// The resource prefix that every document path for this serializer is expected to sit under.
const std::string root = "projects/demo-project/databases/(default)/documents";

} // namespace

TEST(SerializerTest, EveryKindOfValueSurvivesTheWire)
{
    struct Case {
        const char* name;
        Value value;
        v1::Value::ValueTypeCase wireKind;
    };
    // The map key contains a dot and a non-ASCII letter, so the round trip shows it travels as a
    // plain key.
    const Value nested = Value::map({{QStringLiteral("list"), Value::array({Value::integer(1), Value::null()})},
                                     {QStringLiteral("ü.key"), Value::string(QStringLiteral("x"))}});
    // The integer's magnitude is beyond 2^53, where a double cannot hold every integer, so any
    // path through double would change it. The bytes include a zero byte and 0xff.
    const std::vector<Case> cases{
        {"null", Value::null(), v1::Value::kNullValue},
        {"boolean", Value::boolean(true), v1::Value::kBooleanValue},
        {"integer", Value::integer(-9007199254740993LL), v1::Value::kIntegerValue},
        {"double", Value::number(2.5), v1::Value::kDoubleValue},
        {"timestamp", Value::timestamp(Timestamp::fromValidParts(1700000000, 123456789)), v1::Value::kTimestampValue},
        {"string", Value::string(QStringLiteral("Grüße 🎉")), v1::Value::kStringValue},
        {"bytes", Value::bytes(QByteArray("\x00\xff\x10", 3)), v1::Value::kBytesValue},
        {"reference", Value::reference(QStringLiteral("webhooks/abc")), v1::Value::kReferenceValue},
        {"geo point", Value::geoPoint(GeoPoint{48.1, -122.5}), v1::Value::kGeoPointValue},
        {"array", Value::array({Value::string(QStringLiteral("a")), Value::integer(2)}), v1::Value::kArrayValue},
        {"map", nested, v1::Value::kMapValue},
    };
    for (const Case& c : cases) {
        const v1::Value wire = serializer.toProto(c.value);
        EXPECT_EQ(wire.value_type_case(), c.wireKind) << c.name;
        // Through bytes, as the server would see it.
        v1::Value parsed;
        // Encoding to bytes and parsing back shows that what is sent is what the server reads, not
        // just what the in-memory proto holds.
        ASSERT_TRUE(parsed.ParseFromString(wire.SerializeAsString())) << c.name;
        EXPECT_EQ(serializer.fromProto(parsed), c.value) << c.name;
    }
}

TEST(SerializerTest, NaNAndAnUnsetValueAreRead)
{
    v1::Value nan;
    nan.set_double_value(std::numeric_limits<double>::quiet_NaN());
    // NaN never equals itself, so it is checked with isnan instead of comparing values.
    ASSERT_TRUE(serializer.fromProto(nan).asDouble());
    EXPECT_TRUE(std::isnan(*serializer.fromProto(nan).asDouble()));
    // A default v1::Value has no kind set, and it reads as null.
    EXPECT_TRUE(serializer.fromProto(v1::Value()).isNull());
}

TEST(SerializerTest, ReferencesAreFullResourceNamesOnTheWire)
{
    // A relative reference gets the database root prepended on the wire.
    EXPECT_EQ(serializer.toProto(Value::reference(QStringLiteral("events/e1"))).reference_value(), root + "/events/e1");

    v1::Value foreign;
    foreign.set_reference_value("projects/other/databases/(default)/documents/events/e1");
    // A reference into another project keeps its full resource name as its path.
    EXPECT_EQ(serializer.fromProto(foreign).asReference()->path,
              QStringLiteral("projects/other/databases/(default)/documents/events/e1"));
}

TEST(SerializerTest, DocumentsCarryTheirPathAndFields)
{
    v1::Document document;
    document.set_name(root + "/events/e1");
    (*document.mutable_fields())["title"].set_string_value("Hello");
    (*document.mutable_fields())["count"].set_integer_value(3);

    // The document name is a full resource name. The snapshot's path is relative to root, and
    // documentId is its last segment.
    const DocumentSnapshot snapshot = serializer.fromProto(document);
    EXPECT_EQ(snapshot.path(), QStringLiteral("events/e1"));
    EXPECT_EQ(snapshot.documentId(), QStringLiteral("e1"));
    ASSERT_TRUE(snapshot.field(QStringLiteral("title")));
    EXPECT_EQ(*snapshot.field(QStringLiteral("title")), Value::string(QStringLiteral("Hello")));
    EXPECT_EQ(*snapshot.field(QStringLiteral("count")), Value::integer(3));
}

TEST(SerializerTest, OneFilterStandsAloneAndSeveralAreJoinedByAnd)
{
    QueryDefinition single{QStringLiteral("webhooks"),
                           {{QStringLiteral("userId"), FieldFilter::Op::Equal, Value::string(QStringLiteral("u1"))}},
                           std::nullopt,
                           std::nullopt};
    const v1::StructuredQuery one = serializer.toStructuredQuery(single);
    ASSERT_EQ(one.from_size(), 1);
    EXPECT_EQ(one.from(0).collection_id(), "webhooks");
    EXPECT_FALSE(one.from(0).all_descendants());
    // A single filter is sent as a bare field filter, not as a composite of one.
    ASSERT_TRUE(one.where().has_field_filter());
    EXPECT_EQ(one.where().field_filter().field().field_path(), "userId");
    EXPECT_EQ(one.where().field_filter().op(), v1::StructuredQuery::FieldFilter::EQUAL);
    EXPECT_EQ(one.where().field_filter().value().string_value(), "u1");
    EXPECT_EQ(one.order_by_size(), 0);
    EXPECT_FALSE(one.has_limit());

    QueryDefinition shared{
        QStringLiteral("events"),
        {{QStringLiteral("authorizedUids"), FieldFilter::Op::ArrayContains, Value::string(QStringLiteral("u1"))},
         {QStringLiteral("webhookId"), FieldFilter::Op::In,
          Value::array({Value::string(QStringLiteral("w1")), Value::string(QStringLiteral("w2"))})}},
        OrderBy{QStringLiteral("timestamp"), true},
        50};
    const v1::StructuredQuery both = serializer.toStructuredQuery(shared);
    ASSERT_TRUE(both.where().has_composite_filter());
    const auto& composite = both.where().composite_filter();
    EXPECT_EQ(composite.op(), v1::StructuredQuery::CompositeFilter::AND);
    ASSERT_EQ(composite.filters_size(), 2);
    EXPECT_EQ(composite.filters(0).field_filter().op(), v1::StructuredQuery::FieldFilter::ARRAY_CONTAINS);
    EXPECT_EQ(composite.filters(0).field_filter().field().field_path(), "authorizedUids");
    EXPECT_EQ(composite.filters(1).field_filter().op(), v1::StructuredQuery::FieldFilter::IN);
    EXPECT_EQ(composite.filters(1).field_filter().value().array_value().values_size(), 2);
    ASSERT_EQ(both.order_by_size(), 1);
    EXPECT_EQ(both.order_by(0).field().field_path(), "timestamp");
    EXPECT_EQ(both.order_by(0).direction(), v1::StructuredQuery::DESCENDING);
    // The limit is a wrapped value, so has_limit tells an unset limit apart from 0.
    EXPECT_EQ(both.limit().value(), 50);
}

TEST(SerializerTest, FieldNamesThatAreNotIdentifiersAreQuoted)
{
    struct Case {
        QString name;
        std::string path;
    };
    for (const Case& c : {Case{QStringLiteral("user_id2"), "user_id2"}, Case{QStringLiteral("a.b"), "`a.b`"},
                          Case{QStringLiteral("2fa"), "`2fa`"}, Case{QStringLiteral("we`ird\\"), "`we\\`ird\\\\`"}}) {
        QueryDefinition query{QStringLiteral("c"), {{c.name, FieldFilter::Op::Equal, Value::integer(1)}}, {}, {}};
        EXPECT_EQ(serializer.toStructuredQuery(query).where().field_filter().field().field_path(), c.path)
            << c.name.toStdString();
    }
}

TEST(SerializerTest, TargetsCarryParentIdAndResumeToken)
{
    QueryDefinition query{QStringLiteral("webhooks"), {}, {}, {}};
    // An empty resume token leaves the resume type unset.
    const v1::Target fresh = serializer.toTarget(query, 7, {});
    EXPECT_EQ(fresh.target_id(), 7);
    EXPECT_EQ(fresh.query().parent(), root);
    EXPECT_EQ(fresh.resume_type_case(), v1::Target::RESUME_TYPE_NOT_SET);

    // The token holds a zero byte, and all six bytes must arrive, so the length must not be taken
    // as a C string.
    const v1::Target resumed = serializer.toTarget(query, 7, QByteArray("tok\0en", 6));
    EXPECT_EQ(resumed.resume_token(), std::string("tok\0en", 6));
}
