#pragma once

#include "firebase/firestore/Value.h"

#include <QString>

#include <memory>

namespace firebase::firestore {

// One document as a listener sees it: its identifier (the last segment of its path), its
// path relative to the database, and its fields by name. Copies share one immutable body, so a
// snapshot of many documents copies one pointer per document.
class DocumentSnapshot {
public:
    DocumentSnapshot();
    DocumentSnapshot(QString path, Value::Map fields);
    // Copying is one pointer; a move copies too, so that no snapshot is ever left without a body.
    DocumentSnapshot(const DocumentSnapshot&) = default;
    DocumentSnapshot& operator=(const DocumentSnapshot&) = default;

    // "events/abc" has the identifier "abc".
    const QString& documentId() const { return m_body->id; }
    const QString& path() const { return m_body->path; }
    const Value::Map& data() const { return m_body->fields; }
    // The field's value, or nothing when the document has no field of that exact name.
    const Value* field(const QString& name) const;

private:
    struct Body {
        QString path;
        QString id;
        Value::Map fields;
    };
    std::shared_ptr<const Body> m_body;
};

} // namespace firebase::firestore
