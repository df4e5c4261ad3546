#pragma once

#include <QString>

#include <optional>

// The kind of an event, stored in its document as one of four raw texts.
enum class EventType { push, feed, widget, unknown };

QString rawValue(EventType type);
// The case whose raw value is exactly `raw` (case matters), or nothing.
std::optional<EventType> eventTypeFromRawValue(const QString& raw);
