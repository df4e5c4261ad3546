#pragma once

#include "firebase/firestore/DocumentSnapshot.h"
#include "firebase/firestore/QueryDefinition.h"
#include "firebase/firestore/Timestamp.h"
#include "firebase/firestore/Value.h"

#include "google/firestore/v1/listen.pb.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace firebase::firestore {

namespace v1 = google::firestore::v1;

// Translates between the document model and the wire messages of one database
// (projects/P/databases/D). Documents are named on the wire by their full resource name
// (projects/P/databases/D/documents/events/abc) and in the model by their path relative to the
// database (events/abc).
class Serializer {
public:
    Serializer(const QString& projectId, const QString& databaseId);

    // projects/P/databases/D
    const std::string& databaseName() const { return m_databaseName; }
    // projects/P/databases/D/documents
    const std::string& documentsRoot() const { return m_documentsRoot; }

    // events/abc ↔ projects/P/databases/D/documents/events/abc. A name outside this database
    // keeps its full form.
    QString relativePath(const std::string& resourceName) const;
    std::string resourceName(const QString& relativePath) const;
    // The path of a document of this database (events/abc) from its resource name; nothing for
    // a name outside this database or one that names no document (the root, a collection, an
    // empty segment).
    std::optional<QString> documentPath(const std::string& resourceName) const;

    v1::Value toProto(const Value& value) const;
    Value fromProto(const v1::Value& value) const;
    DocumentSnapshot fromProto(const v1::Document& document) const;

    static Timestamp fromProto(const google::protobuf::Timestamp& timestamp);
    static google::protobuf::Timestamp toProto(const Timestamp& timestamp);

    // The query as the server runs it, below this database's documents.
    v1::StructuredQuery toStructuredQuery(const QueryDefinition& query) const;
    // A listen target for `query`; with a resume token the server sends only what changed after it.
    v1::Target toTarget(const QueryDefinition& query, int targetId, const QByteArray& resumeToken) const;

private:
    std::string m_databaseName;
    std::string m_documentsRoot;
};

} // namespace firebase::firestore
