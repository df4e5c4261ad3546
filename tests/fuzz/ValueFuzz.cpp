// Values off the wire: any Value message decodes to a value of the message's kind, survives
// the way back to the wire, has its timestamps in the database's range, and the database's
// ordering of values is an order (reflexive, antisymmetric, transitive) over its elements.

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "FuzzValues.h"

#include "firebase/firestore/grpc/Serializer.h"

#include <google/protobuf/stubs/logging.h>

#include <algorithm>

namespace fs = firebase::firestore;
using fs::Value;

namespace {

// Maps the wire message's set oneof to the kind its decoded value must have; an unset oneof counts
// as null, the same as an explicit null.
Value::Kind expectedKind(const fs::v1::Value& v)
{
    using P = fs::v1::Value;
    switch (v.value_type_case()) {
    case P::kNullValue:
    case P::VALUE_TYPE_NOT_SET: return Value::Kind::Null;
    case P::kBooleanValue: return Value::Kind::Boolean;
    case P::kIntegerValue: return Value::Kind::Integer;
    case P::kDoubleValue: return Value::Kind::Double;
    case P::kTimestampValue: return Value::Kind::Timestamp;
    case P::kStringValue: return Value::Kind::String;
    case P::kBytesValue: return Value::Kind::Bytes;
    case P::kReferenceValue: return Value::Kind::Reference;
    case P::kGeoPointValue: return Value::Kind::GeoPoint;
    case P::kArrayValue: return Value::Kind::Array;
    case P::kMapValue: return Value::Kind::Map;
    }
    // Reached only for a case value outside the ones listed above, which also falls back to null.
    return Value::Kind::Null;
}

// Recursively checks a decoded value against the message it came from: the kind first, then checks
// that apply only when the accessor for that kind returns non-null.
void checkDecoded(const fs::v1::Value& wire, const Value& v)
{
    FUZZ_CHECK(v.kind() == expectedKind(wire));
    if (const fs::Timestamp* t = v.asTimestamp()) {
        // Whatever the message held, a decoded timestamp must lie within Timestamp's seconds
        // bounds and have nanoseconds in 0..999,999,999.
        FUZZ_CHECK(t->seconds() >= fs::Timestamp::kMinSeconds && t->seconds() <= fs::Timestamp::kMaxSeconds);
        FUZZ_CHECK(t->nanoseconds() >= 0 && t->nanoseconds() <= 999'999'999);
    }
    if (const QString* s = v.asString()) {
        // A decoded string may hold no lone surrogate, and its UTF-8 form must equal the wire
        // bytes.
        FUZZ_CHECK(!fuzz::hasLoneSurrogate(*s));
        FUZZ_CHECK(s->toStdString() == wire.string_value());
    }
    if (const Value::Array* items = v.asArray()) {
        // Same element count first, then each element is checked against the wire element at the
        // same index.
        FUZZ_CHECK(int(items->size()) == wire.array_value().values_size());
        for (int i = 0; i < wire.array_value().values_size(); ++i)
            checkDecoded(wire.array_value().values(i), items->at(std::size_t(i)));
    }
    if (const Value::Map* fields = v.asMap()) {
        // Equal sizes plus every wire key being found means the decoded map holds exactly the
        // wire's keys.
        FUZZ_CHECK(fields->size() == wire.map_value().fields().size());
        for (const auto& [key, element] : wire.map_value().fields()) {
            const auto found = fields->find(QString::fromStdString(key));
            FUZZ_CHECK(found != fields->end());
            checkDecoded(element, found->second);
        }
    }
}

// References are never sent back to the server, and the empty one has no short form.
bool holdsReference(const Value& v)
{
    if (v.asReference())
        return true;
    if (const Value::Array* items = v.asArray())
        return std::any_of(items->begin(), items->end(), holdsReference);
    if (const Value::Map* fields = v.asMap())
        return std::any_of(fields->begin(), fields->end(),
                           [](const auto& entry) { return holdsReference(entry.second); });
    return false;
}

int sign(int value)
{
    // Reduces a comparison to -1, 0 or 1, so results of any magnitude can be matched against each
    // other's negation.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Every value inside `v`, `v` included, up to `limit` of them.
void collect(const Value& v, std::vector<Value>& out, std::size_t limit)
{
    // Once `limit` values are taken, the rest are skipped; the walk is pre-order, so the root
    // always comes first and deep or late elements may be left out.
    if (out.size() >= limit)
        return;
    out.push_back(v);
    if (const Value::Array* items = v.asArray())
        for (const Value& item : *items)
            collect(item, out, limit);
    if (const Value::Map* fields = v.asMap())
        for (const auto& [key, element] : *fields)
            collect(element, out, limit);
}

} // namespace

FUZZ_TARGET(Value)
{
    // Messages the parser refuses are not news here.
    static const bool isQuiet = (google::protobuf::SetLogHandler(nullptr), true);
    (void)isQuiet;
    fs::v1::Value wire;
    // Only the first 1 MiB (1 << 20 bytes) is parsed; a message that does not parse ends the run
    // with no check.
    if (!wire.ParseFromArray(data, static_cast<int>(std::min<std::size_t>(size, 1 << 20))))
        return;
    const fs::Serializer serializer(QStringLiteral("fuzz-project"), QStringLiteral("(default)"));
    const Value v = serializer.fromProto(wire);
    checkDecoded(wire, v);
    // Round trip: encoding the decoded value and decoding it again must give an identical value,
    // for every value without a reference anywhere inside.
    if (!holdsReference(v))
        FUZZ_CHECK(fuzz::identical(serializer.fromProto(serializer.toProto(v)), v));

    std::vector<Value> values;
    // At most 12 values, so the triple loop below makes at most 12 × 12 × 12 = 1728 comparisons
    // per input.
    collect(v, values, 12);
    for (const Value& a : values) {
        FUZZ_CHECK(Value::compare(a, a) == 0);
        for (const Value& b : values) {
            const int ab = sign(Value::compare(a, b));
            // Antisymmetry by sign: compare(a, b) and compare(b, a) are opposite, or both zero.
            FUZZ_CHECK(ab == -sign(Value::compare(b, a)));
            for (const Value& c : values) {
                const int bc = sign(Value::compare(b, c));
                const int ac = sign(Value::compare(a, c));
                // Transitivity: a ≤ b ≤ c gives a ≤ c, with a equal to c only if both steps were
                // equal; since every ordered triple is visited, the reversed triple covers the ≥
                // direction.
                if (ab <= 0 && bc <= 0)
                    FUZZ_CHECK(ac <= 0 && (ac < 0 || (ab == 0 && bc == 0)));
            }
        }
    }
}
