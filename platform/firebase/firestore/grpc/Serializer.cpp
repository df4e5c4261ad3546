/*
 * Converts the model's values, documents and queries to and from Firestore v1 protobuf messages
 * for one database. Resource names are built and stripped against the documents root, which the
 * constructor computes once: relativePath and documentPath strip it, and resourceName prepends it.
 * Values convert recursively in both directions, with arrays and maps converted element by
 * element. toTarget wraps toStructuredQuery with the documents root as parent and an optional
 * resume token.
 */
#include "firebase/firestore/grpc/Serializer.h"

#include <algorithm>

namespace firebase::firestore {

namespace {

QString fromUtf8(const std::string& s)
{
    // The explicit length keeps embedded NUL bytes instead of ending the string at the first zero.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toUtf8(const QString& s)
{
    return s.toStdString();
}

// Any Op value outside these three cases maps to OPERATOR_UNSPECIFIED.
v1::StructuredQuery::FieldFilter::Operator operatorToProto(FieldFilter::Op op)
{
    switch (op) {
    case FieldFilter::Op::Equal: return v1::StructuredQuery::FieldFilter::EQUAL;
    case FieldFilter::Op::ArrayContains: return v1::StructuredQuery::FieldFilter::ARRAY_CONTAINS;
    case FieldFilter::Op::In: return v1::StructuredQuery::FieldFilter::IN;
    }
    return v1::StructuredQuery::FieldFilter::OPERATOR_UNSPECIFIED;
}

// A field name as a field path: names that are not simple identifiers go between backticks,
// with backticks and backslashes inside escaped, so a dot in a name never reads as a nested field.
std::string fieldPath(const QString& name)
{
    // A name is simple when it is non-empty, does not start with a digit, and every character is
    // an underscore or an ASCII letter or digit. For example, "user_id" passes unchanged, while
    // "a.b" becomes `a.b`, "1st" becomes `1st` and an empty name becomes two backticks.
    bool simple = !name.isEmpty() && !name.front().isDigit();
    for (QChar c : name)
        simple = simple && (c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber()));
    if (simple)
        return toUtf8(name);
    QString quoted = name;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'`', QStringLiteral("\\`"));
    return toUtf8(u'`' + quoted + u'`');
}

} // namespace

// m_documentsRoot is built from m_databaseName, which works only because m_databaseName is
// declared first in the class.
Serializer::Serializer(const QString& projectId, const QString& databaseId)
    : m_databaseName(toUtf8(QStringLiteral("projects/%1/databases/%2").arg(projectId, databaseId))),
      m_documentsRoot(m_databaseName + "/documents")
{}

QString Serializer::relativePath(const std::string& resourceName) const
{
    const std::string& root = m_documentsRoot;
    // The name must be longer than the root plus a slash and must continue with '/'. So the root
    // itself, the root followed by only "/", and a name like root + "X/..." are all returned
    // whole.
    if (resourceName.size() > root.size() + 1 && resourceName.compare(0, root.size(), root) == 0 &&
        resourceName[root.size()] == '/')
        return fromUtf8(resourceName.substr(root.size() + 1));
    return fromUtf8(resourceName);
}

std::optional<QString> Serializer::documentPath(const std::string& resourceName) const
{
    const std::string& root = m_documentsRoot;
    if (resourceName.size() <= root.size() + 1 || resourceName.compare(0, root.size(), root) != 0 ||
        resourceName[root.size()] != '/')
        return std::nullopt;
    // collection/document[/collection/document...]: an even number of segments, none empty.
    std::size_t segments = 0;
    // Counts the segments after the root and rejects empty ones. For root + "/events/abc", the
    // loop finds the slash after "events", then reaches npos at "abc", giving 2 segments. For
    // "events//abc", slash == start, and for "events/abc/", start reaches the end; both return
    // nothing.
    for (std::size_t start = root.size() + 1;; ++segments) {
        const std::size_t slash = resourceName.find('/', start);
        if (slash == start || start == resourceName.size())
            return std::nullopt;
        if (slash == std::string::npos) {
            ++segments;
            break;
        }
        start = slash + 1;
    }
    // An odd count, such as plain "events", names a collection rather than a document.
    if (segments % 2 != 0)
        return std::nullopt;
    return fromUtf8(resourceName.substr(root.size() + 1));
}

// No check is made on the path, so an empty one yields the root followed by "/".
std::string Serializer::resourceName(const QString& relativePath) const
{
    return m_documentsRoot + "/" + toUtf8(relativePath);
}

Timestamp Serializer::fromProto(const google::protobuf::Timestamp& timestamp)
{
    // The server only sends times within the database's range; anything else is pinned to it.
    const std::int64_t seconds =
        std::clamp<std::int64_t>(timestamp.seconds(), Timestamp::kMinSeconds, Timestamp::kMaxSeconds);
    // Nanoseconds outside one second are pinned rather than carried over. For example, -5 becomes
    // 0 and 1'200'000'000 becomes 999'999'999.
    const std::int32_t nanos = std::clamp<std::int32_t>(timestamp.nanos(), 0, 999'999'999);
    return Timestamp::fromValidParts(seconds, nanos);
}

google::protobuf::Timestamp Serializer::toProto(const Timestamp& timestamp)
{
    google::protobuf::Timestamp out;
    out.set_seconds(timestamp.seconds());
    out.set_nanos(timestamp.nanoseconds());
    return out;
}

v1::Value Serializer::toProto(const Value& value) const
{
    v1::Value out;
    // Each case reads the payload through the accessor that matches kind(), dereferencing it
    // directly.
    switch (value.kind()) {
    case Value::Kind::Null: out.set_null_value(google::protobuf::NULL_VALUE); break;
    case Value::Kind::Boolean: out.set_boolean_value(*value.asBoolean()); break;
    case Value::Kind::Integer: out.set_integer_value(*value.asInteger()); break;
    case Value::Kind::Double: out.set_double_value(*value.asDouble()); break;
    case Value::Kind::Timestamp: *out.mutable_timestamp_value() = toProto(*value.asTimestamp()); break;
    case Value::Kind::String: out.set_string_value(toUtf8(*value.asString())); break;
    case Value::Kind::Bytes: {
        const QByteArray& bytes = *value.asBytes();
        out.set_bytes_value(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        break;
    }
    // References go out as full resource names and come back through relativePath in fromProto.
    case Value::Kind::Reference: out.set_reference_value(resourceName(value.asReference()->path)); break;
    case Value::Kind::GeoPoint: {
        google::type::LatLng* point = out.mutable_geo_point_value();
        point->set_latitude(value.asGeoPoint()->latitude);
        point->set_longitude(value.asGeoPoint()->longitude);
        break;
    }
    case Value::Kind::Array: {
        v1::ArrayValue* array = out.mutable_array_value();
        for (const Value& element : *value.asArray())
            *array->add_values() = toProto(element);
        break;
    }
    case Value::Kind::Map: {
        auto* fields = out.mutable_map_value()->mutable_fields();
        for (const auto& [key, element] : *value.asMap())
            (*fields)[toUtf8(key)] = toProto(element);
        break;
    }
    }
    return out;
}

Value Serializer::fromProto(const v1::Value& value) const
{
    switch (value.value_type_case()) {
    case v1::Value::kNullValue:
    // A value with no type set reads as null, the same as an explicit null.
    case v1::Value::VALUE_TYPE_NOT_SET: return Value::null();
    case v1::Value::kBooleanValue: return Value::boolean(value.boolean_value());
    case v1::Value::kIntegerValue: return Value::integer(value.integer_value());
    case v1::Value::kDoubleValue: return Value::number(value.double_value());
    case v1::Value::kTimestampValue: return Value::timestamp(fromProto(value.timestamp_value()));
    case v1::Value::kStringValue: return Value::string(fromUtf8(value.string_value()));
    case v1::Value::kBytesValue: {
        const std::string& bytes = value.bytes_value();
        return Value::bytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    // A reference to another database keeps its full resource name, as relativePath leaves it
    // unstripped.
    case v1::Value::kReferenceValue: return Value::reference(relativePath(value.reference_value()));
    case v1::Value::kGeoPointValue:
        return Value::geoPoint(GeoPoint{value.geo_point_value().latitude(), value.geo_point_value().longitude()});
    case v1::Value::kArrayValue: {
        Value::Array array;
        array.reserve(static_cast<std::size_t>(value.array_value().values_size()));
        for (const v1::Value& element : value.array_value().values())
            array.push_back(fromProto(element));
        return Value::array(std::move(array));
    }
    case v1::Value::kMapValue: {
        Value::Map map;
        for (const auto& [key, element] : value.map_value().fields())
            map.emplace(fromUtf8(key), fromProto(element));
        return Value::map(std::move(map));
    }
    }
    // Reached only for a value case that none of the cases above names.
    return Value::null();
}

DocumentSnapshot Serializer::fromProto(const v1::Document& document) const
{
    Value::Map fields;
    for (const auto& [key, element] : document.fields())
        fields.emplace(fromUtf8(key), fromProto(element));
    // A document outside this database keeps its full name as its path.
    return DocumentSnapshot(relativePath(document.name()), std::move(fields));
}

v1::StructuredQuery Serializer::toStructuredQuery(const QueryDefinition& query) const
{
    v1::StructuredQuery out;
    out.add_from()->set_collection_id(toUtf8(query.collection));

    auto fillFieldFilter = [this](const FieldFilter& filter, v1::StructuredQuery::FieldFilter* target) {
        target->mutable_field()->set_field_path(fieldPath(filter.field));
        target->set_op(operatorToProto(filter.op));
        *target->mutable_value() = toProto(filter.value);
    };
    // One filter is written directly, several are joined under an AND composite, and no filters
    // leave `where` unset.
    if (query.filters.size() == 1) {
        fillFieldFilter(query.filters.front(), out.mutable_where()->mutable_field_filter());
    } else if (query.filters.size() > 1) {
        v1::StructuredQuery::CompositeFilter* all = out.mutable_where()->mutable_composite_filter();
        all->set_op(v1::StructuredQuery::CompositeFilter::AND);
        for (const FieldFilter& filter : query.filters)
            fillFieldFilter(filter, all->add_filters()->mutable_field_filter());
    }

    // At most one ordering is sent, and the limit is written only when the query has one.
    if (query.orderBy) {
        v1::StructuredQuery::Order* order = out.add_order_by();
        order->mutable_field()->set_field_path(fieldPath(query.orderBy->field));
        order->set_direction(query.orderBy->descending ? v1::StructuredQuery::DESCENDING
                                                       : v1::StructuredQuery::ASCENDING);
    }
    if (query.limit)
        out.mutable_limit()->set_value(*query.limit);
    return out;
}

v1::Target Serializer::toTarget(const QueryDefinition& query, int targetId, const QByteArray& resumeToken) const
{
    v1::Target target;
    target.set_target_id(targetId);
    v1::Target::QueryTarget* queryTarget = target.mutable_query();
    // The collection id in `from` is read relative to this parent, the database's documents root.
    queryTarget->set_parent(m_documentsRoot);
    *queryTarget->mutable_structured_query() = toStructuredQuery(query);
    // With an empty token, none is set, so the server sends the target's full result from scratch.
    if (!resumeToken.isEmpty())
        target.set_resume_token(std::string(resumeToken.constData(), static_cast<std::size_t>(resumeToken.size())));
    return target;
}

} // namespace firebase::firestore
