#pragma once

#include "firebase/firestore/DocumentSnapshot.h"
#include "foundation/Error.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Thrown when a document cannot be read as a record. Nothing shows or stores its text.
class DecodingError : public foundation::Error {
public:
    explicit DecodingError(const QString& field);
};

// The map with every key in Unicode normal form C, so that canonically equivalent keys are one
// key. Where several keys are canonically equivalent, the one already in normal form C wins,
// else the first in code-unit order; their values are not merged.
QMap<QString, QString> keysInNormalFormC(const QMap<QString, QString>& map);

// Reads the fields of one document by exact name, each in exactly one form: no value is
// converted to another kind. Every accessor throws DecodingError when the field does not fit.
class DocumentDecoder {
public:
    explicit DocumentDecoder(const firebase::firestore::DocumentSnapshot& document) : m_document(document) {}

    QString requiredString(const QString& key) const;
    bool requiredBoolean(const QString& key) const;
    firebase::firestore::Timestamp requiredTimestamp(const QString& key) const;
    // Missing or null: nothing. Otherwise a map whose every value is a string, its keys as
    // keysInNormalFormC() gives them.
    std::optional<QMap<QString, QString>> optionalStringMap(const QString& key) const;
    // Missing or null: nothing. Otherwise an array whose every element is a string.
    std::optional<QStringList> optionalStringArray(const QString& key) const;

private:
    const firebase::firestore::Value& required(const QString& key) const;
    const firebase::firestore::DocumentSnapshot& m_document;
};
