/*
 * Maps each EventType to its raw text and back. The reverse lookup compares exact text against all
 * four cases.
 */
#include "records/EventType.h"

QString rawValue(EventType type)
{
    switch (type) {
    case EventType::push: return QStringLiteral("push");
    case EventType::feed: return QStringLiteral("feed");
    case EventType::widget: return QStringLiteral("widget");
    case EventType::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

std::optional<EventType> eventTypeFromRawValue(const QString& raw)
{
    // The text "unknown" gives EventType::unknown, and any other unmatched text gives nothing.
    for (EventType t : {EventType::push, EventType::feed, EventType::widget, EventType::unknown})
        if (raw == rawValue(t))
            return t;
    return std::nullopt;
}
