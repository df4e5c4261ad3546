// Documents into the three records: a document decodes exactly when every field has its
// form, a decoded record holds the document's values, payload keys come out in normal form C
// with the documented winner, and equality is reflexive, symmetric and transitive over
// documents that differ only in spelling or in one field.

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "FuzzValues.h"

#include "records/DocumentDecoder.h"
#include "records/MarluneEvent.h"
#include "records/SharedWebhook.h"
#include "records/UserWebhook.h"

#include "foundation/Text.h"

#include <functional>

namespace fs = firebase::firestore;
using fs::DocumentSnapshot;
using fs::Value;

namespace {

// These are the shapes a field may need for its record to decode; fit tests one value against one
// of them.
enum class Form { Text, EventKind, Boolean, Timestamp, TextMap, TextArray };

struct Field {
    const char* key;
    Form form;
    // An optional field may be missing or null. Any value it does have must still be of its form.
    bool optional = false;
};

// checkEventHoldsTheDocument reads entry 3 (payload) and entry 6 (viewerUids) by index, so the
// order of this list must be kept.
const std::vector<Field> kEventSchema = {
    {"type", Form::EventKind},
    {"title", Form::Text},
    {"body", Form::Text},
    {"payload", Form::TextMap, true},
    {"timestamp", Form::Timestamp},
    {"webhookId", Form::Text},
    {"viewerUids", Form::TextArray, true},
};
// None of these fields is optional, so a webhook decodes only when all seven are present and fit.
const std::vector<Field> kWebhookSchema = {
    {"webhookId", Form::Text}, {"userId", Form::Text},       {"name", Form::Text},           {"iconName", Form::Text},
    {"colorName", Form::Text}, {"isPrimary", Form::Boolean}, {"createdAt", Form::Timestamp},
};
const std::vector<Field> kSharedSchema = {
    {"webhookId", Form::Text},      {"webhookName", Form::Text}, {"iconName", Form::Text},
    {"colorName", Form::Text},      {"ownerUserId", Form::Text}, {"viewerUserId", Form::Text},
    {"grantedAt", Form::Timestamp},
};

// For EventKind, three draws in four give one of the four known raw values. The rest give any
// text, which mostly does not fit.
Value valueOfForm(fuzz::Input& in, Form form)
{
    switch (form) {
    case Form::Text: return Value::string(fuzz::text(in));
    case Form::EventKind:
        return Value::string(in.below(4) ? in.pick({QStringLiteral("push"), QStringLiteral("feed"),
                                                    QStringLiteral("widget"), QStringLiteral("unknown")})
                                         : fuzz::text(in));
    case Form::Boolean: return Value::boolean(in.flag());
    case Form::Timestamp: return Value::timestamp(fuzz::timestamp(in));
    case Form::TextMap: {
        Value::Map map;
        for (int i = static_cast<int>(in.below(5)); i > 0; --i) {
            QString key = fuzz::text(in);
            // Map and array elements are strings seven times in eight and otherwise any value, so
            // containers that fail to fit also turn up.
            map.insert_or_assign(std::move(key), in.below(8) ? Value::string(fuzz::text(in)) : fuzz::value(in, 1));
        }
        return Value::map(std::move(map));
    }
    case Form::TextArray: {
        Value::Array items;
        for (int i = static_cast<int>(in.below(4)); i > 0; --i)
            items.push_back(in.below(8) ? Value::string(fuzz::text(in)) : fuzz::value(in, 1));
        return Value::array(std::move(items));
    }
    }
    // This is reached only when form is none of the listed enumerators, since every case above
    // returns.
    return Value::null();
}

// Mostly of its form, sometimes missing, null or of any kind.
void fill(fuzz::Input& in, Value::Map& fields, const Field& field)
{
    // Of ten draws, one leaves the field out, one sets it to null, one sets a value of any kind,
    // and seven give a value of the field's own form.
    switch (in.below(10)) {
    case 0: return;
    case 1: fields.insert_or_assign(field.key, Value::null()); return;
    case 2: fields.insert_or_assign(field.key, fuzz::value(in)); return;
    default: fields.insert_or_assign(field.key, valueOfForm(in, field.form)); return;
    }
}

// The field's value when it has its form; for an optional field missing or null, an absent
// value that still counts as fitting.
struct Fit {
    bool fits = false;
    // This points into the map given to fit and is valid only while that map lives. It is null
    // when the field is missing or null.
    const Value* value = nullptr;
};

Fit fit(const Value::Map& fields, const Field& field)
{
    const auto found = fields.find(QString::fromLatin1(field.key));
    // Missing and null count alike: they fit exactly when the field is optional. A null viewerUids
    // fits, but a null title does not.
    if (found == fields.end() || found->second.isNull())
        return {field.optional, nullptr};
    const Value& v = found->second;
    bool fits = false;
    switch (field.form) {
    case Form::Text: fits = v.asString() != nullptr; break;
    case Form::EventKind:
        // The kind is matched code unit for code unit, so "Push" or "unknown " does not fit.
        fits = v.asString() && QStringList({"push", "feed", "widget", "unknown"}).contains(*v.asString());
        break;
    case Form::Boolean: fits = v.asBoolean() != nullptr; break;
    case Form::Timestamp: fits = v.asTimestamp() != nullptr; break;
    case Form::TextMap:
        fits = v.asMap() != nullptr;
        // When v is not a map, the loop walks an empty map, so asMap is dereferenced only when it
        // is non-null. Every element must be a string.
        for (const auto& [key, element] : fits ? *v.asMap() : Value::Map())
            fits = fits && element.asString();
        break;
    case Form::TextArray:
        fits = v.asArray() != nullptr;
        for (const Value& element : fits ? *v.asArray() : Value::Array())
            fits = fits && element.asString();
        break;
    }
    return {fits, &v};
}

// This is the model of decoding: a document decodes exactly when every schema field fits. Keys
// outside the schema play no part.
bool decodable(const Value::Map& fields, const std::vector<Field>& schema)
{
    for (const Field& field : schema)
        if (!fit(fields, field).fits)
            return false;
    return true;
}

// A DecodingError becomes an empty result so the outcome can be compared with decodable. Any other
// exception leaves the target and counts as a failure.
template <typename Record> std::optional<Record> decode(const DocumentSnapshot& document)
{
    try {
        return Record::fromDocument(document);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

const QString& textOf(const Value::Map& fields, const char* key)
{
    // This is called only for required Text fields, and only after the document was checked to be
    // decodable, so the key is present and holds a string.
    return *fields.at(QString::fromLatin1(key)).asString();
}

void checkEventHoldsTheDocument(const MarluneEvent& e, const DocumentSnapshot& document)
{
    const Value::Map& f = document.data();
    FUZZ_CHECK(e.id == document.documentId());
    FUZZ_CHECK(rawValue(e.type) == textOf(f, "type"));
    FUZZ_CHECK(e.title == textOf(f, "title") && e.body == textOf(f, "body") && e.webhookId == textOf(f, "webhookId"));
    FUZZ_CHECK(e.timestamp == *f.at("timestamp").asTimestamp());

    // fit returns a value only when the field is present and non-null, which is exactly when the
    // record should carry viewerUids.
    const Value* uids = fit(f, kEventSchema[6]).value;
    FUZZ_CHECK(e.viewerUids.has_value() == (uids != nullptr));
    if (uids) {
        // Both length and order must match the document's array.
        FUZZ_CHECK(std::size_t(e.viewerUids->size()) == uids->asArray()->size());
        for (qsizetype i = 0; i < e.viewerUids->size(); ++i)
            FUZZ_CHECK(e.viewerUids->at(i) == *uids->asArray()->at(std::size_t(i)).asString());
    }

    // Payload keys in normal form C, one per set of equivalent keys of the document; the value
    // is that of the spelling in normal form C, else of the first spelling in code-unit order.
    const Value* payload = fit(f, kEventSchema[3]).value;
    FUZZ_CHECK(e.payload.has_value() == (payload != nullptr));
    if (!payload)
        return;
    QMap<QString, QString> expected;
    for (const auto& [key, element] : *payload->asMap()) {
        // Each key is folded to normal form C. A key already in that form always writes its value,
        // while any other spelling only fills a slot still empty. So with both "e" + U+0301 and
        // U+00E9 present, U+00E9's value wins whichever comes first.
        const QString normal = key.normalized(QString::NormalizationForm_C);
        if (key == normal || !expected.contains(normal))
            expected.insert(normal, *element.asString());
    }
    // Comparing whole QMaps also catches extra or missing keys, and the message gives the record's
    // key count.
    FUZZ_CHECK_MSG(*e.payload == expected, std::to_string(e.payload->size()) + " keys");
}

void checkWebhookHoldsTheDocument(const UserWebhook& w, const DocumentSnapshot& document)
{
    const Value::Map& f = document.data();
    FUZZ_CHECK(w.id == document.documentId());
    FUZZ_CHECK(w.webhookId == textOf(f, "webhookId") && w.userId == textOf(f, "userId") &&
               w.name == textOf(f, "name") && w.iconName == textOf(f, "iconName") &&
               w.colorName == textOf(f, "colorName"));
    FUZZ_CHECK(w.isPrimary == *f.at("isPrimary").asBoolean());
    FUZZ_CHECK(w.createdAt == *f.at("createdAt").asTimestamp());
}

void checkSharedHoldsTheDocument(const SharedWebhook& w, const DocumentSnapshot& document)
{
    const Value::Map& f = document.data();
    FUZZ_CHECK(w.id == document.documentId());
    FUZZ_CHECK(w.webhookId == textOf(f, "webhookId") && w.webhookName == textOf(f, "webhookName") &&
               w.iconName == textOf(f, "iconName") && w.colorName == textOf(f, "colorName") &&
               w.ownerUserId == textOf(f, "ownerUserId") && w.viewerUserId == textOf(f, "viewerUserId"));
    FUZZ_CHECK(w.grantedAt == *f.at("grantedAt").asTimestamp());
}

// The same document with texts spelt differently but equivalently; keys of a map are
// respelt only where no two of them are equivalent, since which spelling wins depends on them.
Value respelt(fuzz::Input& in, const Value& v)
{
    // Strings are respelt, and arrays and maps are rebuilt with each element respelt. Every other
    // kind comes back unchanged.
    if (const QString* s = v.asString())
        return Value::string(fuzz::respelt(in, *s));
    if (const Value::Array* items = v.asArray()) {
        Value::Array out;
        for (const Value& item : *items)
            out.push_back(respelt(in, item));
        return Value::array(std::move(out));
    }
    if (const Value::Map* map = v.asMap()) {
        QSet<QString> normalKeys;
        for (const auto& [key, element] : *map)
            normalKeys.insert(key.normalized(QString::NormalizationForm_C));
        // When two keys share a normal form, respelling could merge them or change which one wins,
        // so the keys are kept as they are; their values are still respelt.
        const bool mayRespellKeys = normalKeys.size() == qsizetype(map->size());
        Value::Map out;
        for (const auto& [key, element] : *map) {
            QString spelt = mayRespellKeys ? fuzz::respelt(in, key) : key;
            out.insert_or_assign(std::move(spelt), respelt(in, element));
        }
        return Value::map(std::move(out));
    }
    return v;
}

Value::Map respeltFields(fuzz::Input& in, const Value::Map& fields, const std::vector<Field>& schema)
{
    Value::Map out = fields;
    for (const Field& field : schema)
        if (auto found = out.find(QString::fromLatin1(field.key)); found != out.end() && field.form != Form::EventKind)
            found->second = respelt(in, found->second);
    return out;
}

// Equality over a, a respelt copy b and a copy c with one field changed.
template <typename Record>
void checkEquality(const std::optional<Record>& a, const std::optional<Record>& b, const std::optional<Record>& c)
{
    // a and b come from equivalent documents, so both decode or neither does. c may go either way,
    // so it is checked only once it has decoded.
    FUZZ_CHECK(a.has_value() == b.has_value());
    if (!a)
        return;
    FUZZ_CHECK(*a == *a && *b == *b);
    FUZZ_CHECK(*a == *b && *b == *a);
    if (!c)
        return;
    // Checks symmetry with c. The last check is transitivity: since a equals b, a matches c
    // exactly when b does.
    FUZZ_CHECK((*a == *c) == (*c == *a));
    FUZZ_CHECK((*b == *c) == (*c == *b));
    FUZZ_CHECK((*a == *c) == (*b == *c));
}

template <typename Record>
void run(fuzz::Input& in, const std::vector<Field>& schema, const QString& collection,
         void (*holds)(const Record&, const DocumentSnapshot&))
{
    Value::Map fields;
    for (const Field& field : schema)
        fill(in, fields, field);
    // Fields no record reads, among them one named like the identifier.
    for (int i = static_cast<int>(in.below(3)); i > 0; --i) {
        // The record's id is checked against documentId, so a stored field named id must not take
        // its place.
        QString key = in.pick({QStringLiteral("id"), QStringLiteral("Title"), QStringLiteral("userId"),
                               QStringLiteral("authorizedUids"), fuzz::text(in)});
        fields.insert_or_assign(std::move(key), fuzz::value(in));
    }
    const QString path = collection + u'/' + fuzz::text(in);
    const DocumentSnapshot document(path, fields);

    const std::optional<Record> a = decode<Record>(document);
    FUZZ_CHECK(a.has_value() == decodable(fields, schema));
    if (a)
        holds(*a, document);
    // Decoding the same document a second time must give an equal result.
    FUZZ_CHECK(decode<Record>(document) == a);

    const std::optional<Record> b = decode<Record>(DocumentSnapshot(path, respeltFields(in, fields, schema)));
    Value::Map changed = fields;
    // c changes one schema field, either to a fresh value of its form or by erasing it. Erasing a
    // required field makes c undecodable.
    const Field& field = schema[in.below(static_cast<std::uint32_t>(schema.size()))];
    if (in.flag())
        changed.insert_or_assign(field.key, valueOfForm(in, field.form));
    else
        changed.erase(QString::fromLatin1(field.key));
    // Half the time c's path also gains an x on its last segment, so c can differ from a in its id
    // as well as in the field.
    const std::optional<Record> c = decode<Record>(DocumentSnapshot(in.flag() ? path : path + u'x', changed));
    checkEquality(a, b, c);
}

} // namespace

FUZZ_TARGET(Records)
{
    fuzz::Input in(data, size);
    // The first draw picks which of the three records this input exercises. The rest of the input
    // then builds its document.
    switch (in.below(3)) {
    case 0: run<MarluneEvent>(in, kEventSchema, QStringLiteral("events"), checkEventHoldsTheDocument); break;
    case 1: run<UserWebhook>(in, kWebhookSchema, QStringLiteral("webhooks"), checkWebhookHoldsTheDocument); break;
    default: run<SharedWebhook>(in, kSharedSchema, QStringLiteral("webhookAccess"), checkSharedHoldsTheDocument); break;
    }
}
