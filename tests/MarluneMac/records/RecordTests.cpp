/*
 * Tests decoding of events, user webhooks and shared webhooks from document fields, and the
 * equality of the decoded records. Each case table starts from the builders' valid fields, applies
 * one change, and states whether decoding must succeed. Only a DecodingError counts as a
 * rejection, so any other exception fails the test. The equality tests check that every field
 * takes part, that payload insertion order does not, and that texts compare under canonical
 * equivalence. They also check that payload keys are decoded into normal form C.
 */
#include "records/MarluneEvent.h"
#include "records/SharedWebhook.h"
#include "records/UserWebhook.h"

#include "records/DocumentDecoder.h"
#include "support/CaseName.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <optional>

using namespace testsupport;
using firebase::firestore::Value;

namespace {

// Converts a DecodingError into nullopt. The default path gives the event the identifier e1, since
// the identifier comes from the document path.
std::optional<MarluneEvent> decodeEvent(const Value::Map& fields, const QString& path = "events/e1")
{
    try {
        return MarluneEvent::fromDocument(document(path, fields));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// The same conversion for any record type with fromDocument, used below for both kinds of webhook.
template <typename Record> std::optional<Record> decode(const Value::Map& fields, const QString& path)
{
    try {
        return Record::fromDocument(document(path, fields));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// One table row: a label, an edit applied to valid fields, and whether the result must still
// decode.
struct EventCase {
    const char* name;
    std::function<void(Value::Map&)> change;
    bool decodes;
};

// Lets googletest print a case by its name in failure messages.
void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class EventDecoding : public ::testing::TestWithParam<EventCase> {};

// Each case edits a fresh copy of the valid fields, so no change leaks into another case.
TEST_P(EventDecoding, DecodesOrRejectsTheWholeDocument)
{
    Value::Map fields = eventFields();
    GetParam().change(fields);
    EXPECT_EQ(decodeEvent(fields).has_value(), GetParam().decodes) << GetParam().name;
}

// The type must be one of the known lowercase names, including "unknown". title must be a string,
// though it may be empty, and timestamp must be a timestamp. A null or empty payload decodes, but
// every payload value must be a string. viewerUids must be an array of strings. Fields the record
// does not read are ignored.
const EventCase kEventCases[] = {
    {"valid", [](Value::Map&) {}, true},
    {"type unknown is an ordinary kind", [](Value::Map& f) { f["type"] = str("unknown"); }, true},
    {"type Push in another case", [](Value::Map& f) { f["type"] = str("Push"); }, false},
    {"type alert", [](Value::Map& f) { f["type"] = str("alert"); }, false},
    {"type empty", [](Value::Map& f) { f["type"] = str(""); }, false},
    {"type missing", [](Value::Map& f) { f.erase("type"); }, false},
    {"type null", [](Value::Map& f) { f["type"] = Value::null(); }, false},
    {"type a number", [](Value::Map& f) { f["type"] = Value::integer(1); }, false},
    {"title empty", [](Value::Map& f) { f["title"] = str(""); }, true},
    {"title missing", [](Value::Map& f) { f.erase("title"); }, false},
    {"title null", [](Value::Map& f) { f["title"] = Value::null(); }, false},
    {"title a number", [](Value::Map& f) { f["title"] = Value::integer(3); }, false},
    {"title under another case",
     [](Value::Map& f) {
         // The value is copied to "Title" before "title" is erased, so only a differently cased
         // key remains. Field names are matched exactly.
         f["Title"] = f["title"];
         f.erase("title");
     },
     false},
    {"body a boolean", [](Value::Map& f) { f["body"] = Value::boolean(true); }, false},
    {"timestamp missing", [](Value::Map& f) { f.erase("timestamp"); }, false},
    {"timestamp null", [](Value::Map& f) { f["timestamp"] = Value::null(); }, false},
    {"timestamp a number", [](Value::Map& f) { f["timestamp"] = Value::integer(1000); }, false},
    {"timestamp a string", [](Value::Map& f) { f["timestamp"] = str("2024-01-01T00:00:00Z"); }, false},
    {"webhookId a number", [](Value::Map& f) { f["webhookId"] = Value::integer(7); }, false},
    {"payload null", [](Value::Map& f) { f["payload"] = Value::null(); }, true},
    {"payload empty map", [](Value::Map& f) { f["payload"] = Value::map({}); }, true},
    {"payload with a number among texts",
     [](Value::Map& f) {
         // A single non-string value rejects the whole event, not just that entry.
         f["payload"] = Value::map({{"a", str("x")}, {"b", Value::integer(1)}});
     },
     false},
    {"payload with a nested map",
     [](Value::Map& f) {
         f["payload"] = Value::map({{"a", Value::map({})}});
     },
     false},
    {"payload an array", [](Value::Map& f) { f["payload"] = strings({"a"}); }, false},
    {"viewerUids empty", [](Value::Map& f) { f["viewerUids"] = Value::array({}); }, true},
    {"viewerUids with a number among texts",
     [](Value::Map& f) {
         f["viewerUids"] = Value::array({str("u1"), Value::integer(2)});
     },
     false},
    {"viewerUids with a null element", [](Value::Map& f) { f["viewerUids"] = Value::array({Value::null()}); }, false},
    {"viewerUids a string", [](Value::Map& f) { f["viewerUids"] = str("u1"); }, false},
    {"extra fields ignored",
     [](Value::Map& f) {
         f["authorizedUids"] = strings({"u"});
         f["other"] = Value::integer(1);
     },
     true},
};

// caseName is passed as the generator of the instance names.
INSTANTIATE_TEST_SUITE_P(Table, EventDecoding, ::testing::ValuesIn(kEventCases), caseName<EventCase>);

// An "id" field in the data is ignored; the identifier is the path's last segment, doc-7.
TEST(EventRecord, TakesItsIdentifierFromTheDocumentOnly)
{
    Value::Map fields = eventFields();
    fields["id"] = str("from-data");
    const auto event = decodeEvent(fields, "events/doc-7");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->id, QString("doc-7"));
}

// The payload becomes a string map and viewerUids keeps its stored order.
TEST(EventRecord, ReadsEveryField)
{
    Value::Map fields = eventFields({.webhookId = "wh9", .seconds = 1234, .title = "Hi"});
    fields["type"] = str("widget");
    fields["payload"] = Value::map({{"k", str("v")}});
    fields["viewerUids"] = strings({"b", "a"});
    const auto e = decodeEvent(fields);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, EventType::widget);
    EXPECT_EQ(e->title, "Hi");
    EXPECT_EQ(e->body, "Body");
    EXPECT_EQ(e->timestamp.seconds(), 1234);
    EXPECT_EQ(e->webhookId, "wh9");
    ASSERT_TRUE(e->payload);
    EXPECT_EQ(e->payload->value("k"), "v");
    EXPECT_EQ(e->viewerUids, QStringList({"b", "a"}));
}

// An absent payload decodes to nullopt and an empty map to a present, empty map, and the two
// records differ.
TEST(EventRecord, AbsentAndEmptyPayloadAreUnequal)
{
    Value::Map withEmpty = eventFields();
    withEmpty["payload"] = Value::map({});
    const auto absent = decodeEvent(eventFields());
    const auto empty = decodeEvent(withEmpty);
    ASSERT_TRUE(absent && empty);
    EXPECT_FALSE(absent->payload.has_value());
    EXPECT_TRUE(empty->payload.has_value());
    EXPECT_NE(*absent, *empty);
}

// The timestamp compares down to the nanosecond and the order of viewerUids matters. The two
// payloads are identical QMaps, since QMap keeps its keys sorted whatever the insertion order.
TEST(EventEquality, FollowsEveryField)
{
    const MarluneEvent base = *decodeEvent(eventFields());
    EXPECT_EQ(base, *decodeEvent(eventFields())) << "two decodings of one document";

    Value::Map otherDoc = eventFields();
    EXPECT_NE(base, *decodeEvent(otherDoc, "events/e2")) << "the identifier takes part";

    MarluneEvent e = base;
    e.timestamp = firebase::firestore::Timestamp::fromValidParts(1000, 1);
    EXPECT_NE(base, e) << "one nanosecond apart";

    e = base;
    e.viewerUids = QStringList{"a", "b"};
    MarluneEvent f = base;
    f.viewerUids = QStringList{"b", "a"};
    EXPECT_NE(e, f) << "viewerUids order matters";

    e = base;
    f = base;
    QMap<QString, QString> p1;
    p1.insert("x", "1");
    p1.insert("y", "2");
    QMap<QString, QString> p2;
    p2.insert("y", "2");
    p2.insert("x", "1");
    e.payload = p1;
    f.payload = p2;
    EXPECT_EQ(e, f) << "payload order does not matter";
}

// Canonical equivalence applies to the title and to payload keys and values. "cafe" without the
// accent is a different text.
TEST(EventEquality, CanonicallyEquivalentTextsAreEqual)
{
    MarluneEvent composed = *decodeEvent(eventFields());
    MarluneEvent decomposed = composed;
    composed.title = QString::fromUtf8("Caf\u00e9");
    decomposed.title = QString::fromUtf8("Cafe\u0301");
    EXPECT_EQ(composed, decomposed);
    decomposed.title = "cafe";
    EXPECT_NE(composed, decomposed);

    QMap<QString, QString> a;
    a.insert(QString::fromUtf8("k\u00e9"), QString::fromUtf8("v\u00e9"));
    QMap<QString, QString> b;
    b.insert(QString::fromUtf8("ke\u0301"), QString::fromUtf8("ve\u0301"));
    // The titles are made equal, so the last check differs only in the payload.
    composed.title = decomposed.title;
    composed.payload = a;
    decomposed.payload = b;
    EXPECT_EQ(composed, decomposed) << "payload keys and values under canonical equivalence";
}

// Nine payloads fall into four classes. Both spellings of é collapse to one key, and the composed
// spelling's value wins. So {decomposed: y, composed: x} equals {composed: x}. The double loop
// compares all 81 ordered pairs.
TEST(EventEquality, PayloadKeysPairOnceUnderCanonicalEquivalence)
{
    const QString composed = QString::fromUtf8("\u00e9");
    const QString decomposed = QString::fromUtf8("e\u0301");
    struct Payload {
        const char* name;
        QList<std::pair<QString, QString>> entries;
        int equalityClass; // payloads of one class are equal, others unequal
    };
    const QList<Payload> payloads = {
        {"empty", {}, 0},
        {"composed key", {{composed, "x"}}, 1},
        {"decomposed key", {{decomposed, "x"}}, 1},
        {"both spellings, same value", {{composed, "x"}, {decomposed, "x"}}, 1},
        {"both spellings, the composed one wins", {{decomposed, "y"}, {composed, "x"}}, 1},
        {"composed key and another", {{composed, "x"}, {"z", "q"}}, 2},
        {"decomposed key and another", {{decomposed, "x"}, {"z", "q"}}, 2},
        {"both spellings and another", {{composed, "x"}, {decomposed, "x"}, {"z", "q"}}, 2},
        {"another value", {{composed, "y"}}, 3},
    };
    const MarluneEvent base = *decodeEvent(eventFields());
    auto event = [&](const Payload& p) {
        MarluneEvent e = base;
        // The payload starts as an empty map rather than absent, so "empty" is the
        // present-but-empty class 0.
        e.payload = QMap<QString, QString>();
        for (const auto& [key, value] : p.entries)
            e.payload->insert(key, value);
        return e;
    };
    // Every pair both ways: symmetric, and transitive since the classes partition the set.
    for (const Payload& a : payloads)
        for (const Payload& b : payloads) {
            SCOPED_TRACE(std::string(a.name) + " / " + b.name);
            EXPECT_EQ(event(a) == event(b), a.equalityClass == b.equalityClass);
        }
}

// Keys are normalised to normal form C while values are kept as stored. When two keys collide, the
// key already in normal form C wins; otherwise the first key in code-unit order wins. In the third
// case, U+0301 sorts below U+0323, so "acute first" is kept.
TEST(EventRecord, DecodesPayloadKeysInNormalFormC)
{
    struct Case {
        const char* name;
        Value::Map payload;
        QMap<QString, QString> decoded;
    };
    const QString eAcute = QString::fromUtf8("\u00e9");
    const QString eCombining = QString::fromUtf8("e\u0301");
    // Two spellings of a with a dot below and an acute, neither in normal form C.
    const QString dotThenAcute = QString::fromUtf8("a\u0323\u0301");
    const QString acuteThenDot = QString::fromUtf8("a\u0301\u0323");
    const QString dotThenAcuteNfc = QString::fromUtf8("\u1ea1\u0301");
    const QList<Case> cases = {
        {"decomposed key, value kept as stored", {{eCombining, str(eCombining)}}, {{eAcute, eCombining}}},
        {"the spelling in normal form C wins",
         {{eCombining, str("decomposed")}, {eAcute, str("composed")}},
         {{eAcute, "composed"}}},
        {"otherwise the first in code-unit order",
         {{dotThenAcute, str("dot first")}, {acuteThenDot, str("acute first")}},
         {{dotThenAcuteNfc, "acute first"}}},
        {"other keys untouched", {{"b", str("2")}, {"a", str("1")}}, {{"a", "1"}, {"b", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value::Map fields = eventFields();
        fields["payload"] = Value::map(c.payload);
        const auto e = decodeEvent(fields);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->payload, c.decoded);
    }
}

// The same shape as EventCase, shared by both webhook tables.
struct WebhookCase {
    const char* name;
    std::function<void(Value::Map&)> change;
    bool decodes;
};

void PrintTo(const WebhookCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserWebhookDecoding : public ::testing::TestWithParam<WebhookCase> {};

TEST_P(UserWebhookDecoding, DecodesOrRejects)
{
    Value::Map fields = webhookFields();
    GetParam().change(fields);
    EXPECT_EQ((decode<UserWebhook>(fields, "webhooks/w1").has_value()), GetParam().decodes) << GetParam().name;
}

// colorName and createdAt are required, isPrimary must be a boolean and name must not be null. An
// empty iconName is accepted.
const WebhookCase kUserWebhookCases[] = {
    {"valid", [](Value::Map&) {}, true},
    {"colorName missing", [](Value::Map& f) { f.erase("colorName"); }, false},
    {"createdAt missing", [](Value::Map& f) { f.erase("createdAt"); }, false},
    {"isPrimary the number 1", [](Value::Map& f) { f["isPrimary"] = Value::integer(1); }, false},
    {"isPrimary the text true", [](Value::Map& f) { f["isPrimary"] = str("true"); }, false},
    {"name null", [](Value::Map& f) { f["name"] = Value::null(); }, false},
    {"iconName empty", [](Value::Map& f) { f["iconName"] = str(""); }, true},
};
INSTANTIATE_TEST_SUITE_P(Table, UserWebhookDecoding, ::testing::ValuesIn(kUserWebhookCases), caseName<WebhookCase>);

class SharedWebhookDecoding : public ::testing::TestWithParam<WebhookCase> {};

TEST_P(SharedWebhookDecoding, DecodesOrRejects)
{
    Value::Map fields = sharedWebhookFields();
    GetParam().change(fields);
    EXPECT_EQ((decode<SharedWebhook>(fields, "webhookAccess/a1").has_value()), GetParam().decodes) << GetParam().name;
}

// ownerUserId is required, grantedAt must be a timestamp and webhookName must be a string.
const WebhookCase kSharedWebhookCases[] = {
    {"valid", [](Value::Map&) {}, true},
    {"ownerUserId missing", [](Value::Map& f) { f.erase("ownerUserId"); }, false},
    {"grantedAt a string", [](Value::Map& f) { f["grantedAt"] = str("now"); }, false},
    {"webhookName a number", [](Value::Map& f) { f["webhookName"] = Value::integer(1); }, false},
};
INSTANTIATE_TEST_SUITE_P(Table, SharedWebhookDecoding, ::testing::ValuesIn(kSharedWebhookCases), caseName<WebhookCase>);

TEST(WebhookEquality, AnySingleFieldMakesADifference)
{
    const auto base = *decode<UserWebhook>(webhookFields(), "webhooks/w1");
    EXPECT_EQ(base, *decode<UserWebhook>(webhookFields(), "webhooks/w1"));
    // Each field is changed alone. Each new value must differ from what webhookFields stores, or
    // the inequality would not show that the field takes part.
    for (const char* field : {"colorName", "createdAt", "isPrimary", "name"}) {
        Value::Map f = webhookFields();
        if (QString(field) == "createdAt")
            f[field] = ts(501);
        else if (QString(field) == "isPrimary")
            f[field] = Value::boolean(true);
        else
            f[field] = str("changed");
        EXPECT_NE(base, *decode<UserWebhook>(f, "webhooks/w1")) << field;
    }

    const auto shared = *decode<SharedWebhook>(sharedWebhookFields(), "webhookAccess/a1");
    // The shared record's identifier is the path's last segment, a1.
    EXPECT_EQ(shared.id, QString("a1"));
    Value::Map f = sharedWebhookFields();
    f["grantedAt"] = ts(601);
    EXPECT_NE(shared, *decode<SharedWebhook>(f, "webhookAccess/a1"));
}

} // namespace
