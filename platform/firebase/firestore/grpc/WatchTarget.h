#pragma once

#include "firebase/firestore/FirestoreError.h"
#include "firebase/firestore/QueryDefinition.h"
#include "firebase/firestore/QuerySnapshot.h"
#include "firebase/firestore/grpc/Serializer.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace firebase::firestore {

// The client's side of one listen target: the documents the server has said belong to the
// query, the changes that arrived since the last consistent point, and the resume token of that
// point. It turns the stream's messages into whole snapshots, raised only where the server says
// the stream is consistent (the target is current and a global change carries a read time), in
// the query's order and cut to its limit.
class WatchTarget {
public:
    enum class Outcome {
        None,      // nothing for the listener yet
        Snapshot,  // `snapshot` is the new result
        Relisten,  // the local set is wrong: listen again from scratch, without a resume token
        Reconnect, // the server dropped the target without a cause: listen again from the token
        Error,     // the server removed the target for `error`
    };
    struct Result {
        Outcome outcome = Outcome::None;
        std::optional<QuerySnapshot> snapshot;
        std::optional<FirestoreError> error;
    };

    WatchTarget(QueryDefinition query, int targetId);

    int targetId() const { return m_targetId; }
    const QueryDefinition& query() const { return m_query; }
    // The token of the last consistent point; empty before the first one and after a relisten.
    const QByteArray& resumeToken() const { return m_resumeToken; }

    // A new stream starts: whatever arrived after the last consistent point is dropped (the
    // server sends it again). Without a resume token the server sends the whole set, which then
    // replaces the one held.
    void streamStarted();
    Result apply(const v1::ListenResponse& response, const Serializer& serializer);

    // The documents of `query` in its order: by the ordered field, then by document path, both in
    // the order's direction (by path ascending without an order).
    static void sortForQuery(std::vector<DocumentSnapshot>& documents, const QueryDefinition& query);

private:
    // A held document with the value it is ordered by (none without an order or the field).
    struct Ordered {
        const DocumentSnapshot* document;
        const Value* key;
    };

    bool concernsThis(const google::protobuf::RepeatedField<std::int32_t>& targetIds) const;
    Result applyTargetChange(const v1::TargetChange& change);
    Result applyExistenceFilter(const v1::ExistenceFilter& filter);
    Result raiseIfChanged();
    bool applyPendingChanges();
    bool replaceByPending();
    std::size_t pendingCount() const;

    Ordered ordered(const DocumentSnapshot& document) const;
    bool precedes(const Ordered& a, const Ordered& b) const;
    std::size_t insertOrdered(const DocumentSnapshot& document);
    std::size_t eraseOrdered(const DocumentSnapshot& document);
    std::size_t shown() const;

    QueryDefinition m_query;
    int m_targetId;

    // As of the last consistent point: the documents by path, and the same in the query's order.
    // The first shown() of m_ordered are the last snapshot raised.
    std::map<QString, DocumentSnapshot> m_documents;
    std::vector<Ordered> m_ordered;
    QByteArray m_resumeToken;

    // Since the last consistent point: a document, or nothing where it left the target.
    std::map<QString, std::optional<DocumentSnapshot>> m_pending;
    bool m_pendingReset = false;
    QByteArray m_pendingResumeToken;
    bool m_current = false;

    bool m_hasRaised = false;
};

} // namespace firebase::firestore
