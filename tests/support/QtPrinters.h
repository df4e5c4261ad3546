/*
 * Prints Qt strings, string lists, variant maps and points when a GoogleTest assertion on them
 * fails; text goes out as UTF-8 through toStdString.
 */
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <ostream>

// Readable Qt values in GoogleTest's failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    // Only the first item has no comma before it, e.g. {"a", "b"}.
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *out << '}';
}

inline void PrintTo(const QVariantMap& map, std::ostream* out)
{
    *out << '{';
    // Keys come out unquoted in the map's key order; each value goes through QVariant::toString,
    // so a value it cannot convert prints as empty.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        *out << (it == map.cbegin() ? "" : ", ") << it.key().toStdString() << ": "
             << it.value().toString().toStdString();
    *out << '}';
}

inline void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}
