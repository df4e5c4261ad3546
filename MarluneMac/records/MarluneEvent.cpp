#include "records/MarluneEvent.h"

#include "records/DocumentDecoder.h"

#include "foundation/Text.h"

using foundation::optionalTextEqual;
using foundation::textEqual;

MarluneEvent MarluneEvent::fromDocument(const firebase::firestore::DocumentSnapshot& document)
{
    const DocumentDecoder d(document);
    MarluneEvent e;
    e.id = document.documentId();
    const auto type = eventTypeFromRawValue(d.requiredString(QStringLiteral("type")));
    if (!type)
        throw DecodingError(QStringLiteral("type"));
    e.type = *type;
    e.title = d.requiredString(QStringLiteral("title"));
    e.body = d.requiredString(QStringLiteral("body"));
    e.payload = d.optionalStringMap(QStringLiteral("payload"));
    e.timestamp = d.requiredTimestamp(QStringLiteral("timestamp"));
    e.webhookId = d.requiredString(QStringLiteral("webhookId"));
    e.viewerUids = d.optionalStringArray(QStringLiteral("viewerUids"));
    return e;
}

namespace {

// Same keys in the same order and canonically equivalent values.
bool sameEntries(const QMap<QString, QString>& a, const QMap<QString, QString>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j)
        if (i.key() != j.key() || !textEqual(i.value(), j.value()))
            return false;
    return true;
}

// Keys compare in normal form C, each key paired with one partner. Decoded payloads already
// hold their keys in that form, so the first walk settles equal ones; anything else is
// compared again with its keys normalised.
bool payloadEqual(const std::optional<QMap<QString, QString>>& a, const std::optional<QMap<QString, QString>>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a || sameEntries(*a, *b))
        return true;
    return sameEntries(keysInNormalFormC(*a), keysInNormalFormC(*b));
}

bool uidsEqual(const std::optional<QStringList>& a, const std::optional<QStringList>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i)
        if (!textEqual(a->at(i), b->at(i)))
            return false;
    return true;
}

} // namespace

bool MarluneEvent::operator==(const MarluneEvent& o) const
{
    return optionalTextEqual(id, o.id) && type == o.type && textEqual(title, o.title) && textEqual(body, o.body) &&
           payloadEqual(payload, o.payload) && timestamp == o.timestamp && textEqual(webhookId, o.webhookId) &&
           uidsEqual(viewerUids, o.viewerUids);
}
