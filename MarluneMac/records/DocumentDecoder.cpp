/*
 * Reads document fields strictly. A required field must be present, non-null and of the one
 * expected kind, or DecodingError naming the field is thrown. Optional maps and arrays yield
 * nothing when missing or null, but still throw on a wrong kind or a non-string element. Map keys
 * are folded to Unicode normal form C.
 */
#include "records/DocumentDecoder.h"

#include "foundation/Text.h"

using firebase::firestore::Timestamp;
using firebase::firestore::Value;

DecodingError::DecodingError(const QString& field)
    : foundation::Error(QStringLiteral("DecodingError"), 0,
                        QStringLiteral("The field \"%1\" cannot be read.").arg(field))
{}

QMap<QString, QString> keysInNormalFormC(const QMap<QString, QString>& map)
{
    QMap<QString, QString> result;
    // The map holds its keys in code-unit order, so the first spelling met is the first in it.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QString key = foundation::normalizedText(it.key());
        // Example: the key "e" plus a combining acute and the composed "é" both normalise to "é".
        // The decomposed one comes first, since 0x65 is below 0xE9, and is inserted. The composed
        // one then matches its own normal form and overwrites it. When no spelling is already
        // normal, the contains check keeps the first.
        if (key == it.key() || !result.contains(key))
            result.insert(std::move(key), it.value());
    }
    return result;
}

const Value& DocumentDecoder::required(const QString& key) const
{
    const Value* v = m_document.field(key);
    // A null value is treated the same as a missing field.
    if (!v || v->isNull())
        throw DecodingError(key);
    return *v;
}

QString DocumentDecoder::requiredString(const QString& key) const
{
    const QString* s = required(key).asString();
    if (!s)
        throw DecodingError(key);
    return *s;
}

bool DocumentDecoder::requiredBoolean(const QString& key) const
{
    const bool* b = required(key).asBoolean();
    if (!b)
        throw DecodingError(key);
    return *b;
}

Timestamp DocumentDecoder::requiredTimestamp(const QString& key) const
{
    const Timestamp* t = required(key).asTimestamp();
    if (!t)
        throw DecodingError(key);
    return *t;
}

std::optional<QMap<QString, QString>> DocumentDecoder::optionalStringMap(const QString& key) const
{
    const Value* v = m_document.field(key);
    if (!v || v->isNull())
        return std::nullopt;
    const Value::Map* map = v->asMap();
    if (!map)
        throw DecodingError(key);
    QMap<QString, QString> result;
    // One non-string value rejects the whole map, and it is reported under the map's field name.
    for (const auto& [name, value] : *map) {
        const QString* s = value.asString();
        if (!s)
            throw DecodingError(key);
        result.insert(name, *s);
    }
    return keysInNormalFormC(result);
}

std::optional<QStringList> DocumentDecoder::optionalStringArray(const QString& key) const
{
    const Value* v = m_document.field(key);
    if (!v || v->isNull())
        return std::nullopt;
    const Value::Array* items = v->asArray();
    if (!items)
        throw DecodingError(key);
    QStringList result;
    result.reserve(static_cast<qsizetype>(items->size()));
    for (const Value& item : *items) {
        const QString* s = item.asString();
        if (!s)
            throw DecodingError(key);
        result.append(*s);
    }
    return result;
}
