#pragma once

#include "firebase/firestore/GeoPoint.h"
#include "firebase/firestore/Timestamp.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace firebase::firestore {

// A reference to another document, by its path relative to the database
// ("collection/document[/collection/document...]").
struct DocumentReferenceValue {
    QString path;
    bool operator==(const DocumentReferenceValue&) const = default;
};

// Orders field names by their UTF-16 code units, as QString's operator< does, but inline: the
// names of a document are looked up for every field of every decoded record.
struct FieldNameLess {
    bool operator()(const QString& a, const QString& b) const
    {
        return std::u16string_view(reinterpret_cast<const char16_t*>(a.constData()),
                                   static_cast<std::size_t>(a.size())) <
               std::u16string_view(reinterpret_cast<const char16_t*>(b.constData()),
                                   static_cast<std::size_t>(b.size()));
    }
};

// One value of a document field, of any kind the database stores. Arrays and maps share their
// elements between copies, so copying a value is cheap.
class Value {
public:
    enum class Kind { Null, Boolean, Integer, Double, Timestamp, String, Bytes, Reference, GeoPoint, Array, Map };
    using Array = std::vector<Value>;
    using Map = std::map<QString, Value, FieldNameLess>;

    Value() = default; // null
    static Value null() { return Value(); }
    static Value boolean(bool v) { return Value(Storage(v)); }
    static Value integer(std::int64_t v) { return Value(Storage(v)); }
    static Value number(double v) { return Value(Storage(v)); }
    static Value timestamp(Timestamp v) { return Value(Storage(v)); }
    static Value string(QString v) { return Value(Storage(std::move(v))); }
    static Value bytes(QByteArray v) { return Value(Storage(std::move(v))); }
    static Value reference(QString path) { return Value(Storage(DocumentReferenceValue{std::move(path)})); }
    static Value geoPoint(GeoPoint v) { return Value(Storage(v)); }
    static Value array(Array v) { return Value(Storage(std::make_shared<const Array>(std::move(v)))); }
    static Value map(Map v) { return Value(Storage(std::make_shared<const Map>(std::move(v)))); }

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Each accessor returns nothing unless the value is of that kind.
    const bool* asBoolean() const { return std::get_if<bool>(&m_storage); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&m_storage); }
    const double* asDouble() const { return std::get_if<double>(&m_storage); }
    const Timestamp* asTimestamp() const { return std::get_if<Timestamp>(&m_storage); }
    const QString* asString() const { return std::get_if<QString>(&m_storage); }
    const QByteArray* asBytes() const { return std::get_if<QByteArray>(&m_storage); }
    const DocumentReferenceValue* asReference() const { return std::get_if<DocumentReferenceValue>(&m_storage); }
    const GeoPoint* asGeoPoint() const { return std::get_if<GeoPoint>(&m_storage); }
    const Array* asArray() const;
    const Map* asMap() const;

    // Same kind and same content (arrays element by element, maps entry by entry). Integer and
    // double values of equal magnitude are different values here. NaN equals NaN (also in a geo
    // point), as in the database, so that every value equals itself.
    bool operator==(const Value& other) const;

    // The database's ordering of values: kinds in the order null < booleans < numbers
    // (integers and doubles together by their exact magnitude, NaN first) < timestamps <
    // strings < bytes < references < geo points < arrays < maps, then by content. It is a total
    // order, whatever the values.
    static int compare(const Value& a, const Value& b);
    // Texts in the database's order: by their UTF-8 bytes, that is by code point.
    static int compareText(QStringView a, QStringView b);

private:
    using Storage =
        std::variant<std::monostate, bool, std::int64_t, double, Timestamp, QString, QByteArray, DocumentReferenceValue,
                     GeoPoint, std::shared_ptr<const Array>, std::shared_ptr<const Map>>;
    explicit Value(Storage s) : m_storage(std::move(s)) {}
    Storage m_storage;
};

} // namespace firebase::firestore
