#pragma once

#include "firebase/firestore/Value.h"

#include <QString>

#include <memory>

namespace firebase::firestore {

// One document as a listener sees it: its identifier (the last segment of its path), its
// path relative to the database, and its fields by name.
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(QString path, Value::Map fields);

    // "events/abc" has the identifier "abc".
    const QString& documentId() const { return m_id; }
    const QString& path() const { return m_path; }
    const Value::Map& data() const { return *m_fields; }
    // The field's value, or nothing when the document has no field of that exact name.
    const Value* field(const QString& name) const;

private:
    QString m_path;
    QString m_id;
    std::shared_ptr<const Value::Map> m_fields = std::make_shared<const Value::Map>();
};

} // namespace firebase::firestore
