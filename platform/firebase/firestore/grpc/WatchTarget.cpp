/*
 * Keeps one listen target's documents in two views that must agree: a path-keyed map that owns
 * them, and a vector of pointers into that map kept sorted in query order, whose first shown()
 * entries are the last snapshot. Stream messages only collect in m_pending. A global NO_CHANGE
 * with a read time, arriving while the target is current, folds them in and adopts the pending
 * resume token. After a reset this goes through replaceByPending, otherwise through
 * applyPendingChanges. An existence filter whose count disagrees with the would-be set drops the
 * token, so the next stream resends everything.
 */
#include "firebase/firestore/grpc/WatchTarget.h"

#include <algorithm>

namespace firebase::firestore {

namespace {

QByteArray toBytes(const std::string& s)
{
    // Copies by explicit size, so bytes after a zero byte in the token are kept.
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Document paths order segment by segment, each by its UTF-8 bytes, as the server orders names.
int comparePaths(QStringView a, QStringView b)
{
    // Compares one segment at a time; when all segments so far tie, the path with fewer segments
    // comes first. E.g. "a/b" against "a/b/c/d": "a" ties with "a", then "b" ties with "b" and
    // only the second path has a slash left, so the result is -1.
    for (;;) {
        const qsizetype i = a.indexOf(u'/');
        const qsizetype j = b.indexOf(u'/');
        if (const int c = Value::compareText(i < 0 ? a : a.first(i), j < 0 ? b : b.first(j)); c != 0)
            return c;
        if (i < 0 || j < 0)
            return i < 0 ? (j < 0 ? 0 : -1) : 1;
        a = a.sliced(i + 1);
        b = b.sliced(j + 1);
    }
}

// By the ordered field (a missing one as null), then by path, both in the order's direction.
bool precedesInQueryOrder(const DocumentSnapshot& a, const Value* aKey, const DocumentSnapshot& b, const Value* bKey,
                          const std::optional<OrderBy>& order)
{
    int c = 0;
    if (order) {
        // One default Value stands in for either absent key.
        static const Value missing;
        c = Value::compare(aKey ? *aKey : missing, bKey ? *bKey : missing);
    }
    if (c == 0)
        c = comparePaths(a.path(), b.path());
    // Descending flips the path tiebreak too; without an order the result is path order ascending.
    return order && order->descending ? c > 0 : c < 0;
}

bool sameDocument(const DocumentSnapshot& a, const DocumentSnapshot& b)
{
    // The address check skips the field comparison when both snapshots share one data map.
    return a.path() == b.path() && (&a.data() == &b.data() || a.data() == b.data());
}

} // namespace

WatchTarget::WatchTarget(QueryDefinition query, int targetId) : m_query(std::move(query)), m_targetId(targetId) {}

void WatchTarget::streamStarted()
{
    // Clearing also drops the pending resume token, so a token from the abandoned stream is never
    // adopted.
    m_pending.clear();
    m_pendingResumeToken.clear();
    m_current = false;
    // With no token yet (first listen, or after an existence filter cleared it), the next
    // consistent point replaces the held set instead of patching it.
    m_pendingReset = m_resumeToken.isEmpty();
}

bool WatchTarget::concernsThis(const google::protobuf::RepeatedField<std::int32_t>& targetIds) const
{
    // An empty id list applies to every target.
    return targetIds.empty() || std::find(targetIds.begin(), targetIds.end(), m_targetId) != targetIds.end();
}

WatchTarget::Result WatchTarget::apply(const v1::ListenResponse& response, const Serializer& serializer)
{
    // A name outside this database, or one that names no document, is no document of this target.
    const auto leaves = [&](const std::string& name) {
        // Recorded as leaving whether or not the document is held; pendingCount and
        // applyPendingChanges ignore the exit of a document never held.
        if (std::optional<QString> path = serializer.documentPath(name))
            m_pending.insert_or_assign(std::move(*path), std::nullopt);
    };
    switch (response.response_type_case()) {
    case v1::ListenResponse::kTargetChange: return applyTargetChange(response.target_change());
    case v1::ListenResponse::kDocumentChange: {
        const v1::DocumentChange& change = response.document_change();
        const auto& in = change.target_ids();
        const auto& out = change.removed_target_ids();
        std::optional<QString> path = serializer.documentPath(change.document().name());
        // A name that is no document path drops the whole change.
        if (!path)
            return {};
        // Entering wins when the id is in both lists; a change naming this target in neither list
        // leaves pending untouched.
        if (std::find(in.begin(), in.end(), m_targetId) != in.end())
            m_pending.insert_or_assign(std::move(*path), serializer.fromProto(change.document()));
        else if (std::find(out.begin(), out.end(), m_targetId) != out.end())
            m_pending.insert_or_assign(std::move(*path), std::nullopt);
        return {};
    }
    case v1::ListenResponse::kDocumentDelete:
        if (concernsThis(response.document_delete().removed_target_ids()))
            leaves(response.document_delete().document());
        return {};
    case v1::ListenResponse::kDocumentRemove:
        if (concernsThis(response.document_remove().removed_target_ids()))
            leaves(response.document_remove().document());
        return {};
    case v1::ListenResponse::kFilter: return applyExistenceFilter(response.filter());
    case v1::ListenResponse::RESPONSE_TYPE_NOT_SET: return {};
    }
    return {};
}

WatchTarget::Result WatchTarget::applyTargetChange(const v1::TargetChange& change)
{
    const bool concerns = concernsThis(change.target_ids());
    // The token stays pending until the next consistent point, so a reconnect never resumes from a
    // point whose changes were not yet applied.
    if (concerns && !change.resume_token().empty() && change.target_change_type() != v1::TargetChange::REMOVE)
        m_pendingResumeToken = toBytes(change.resume_token());

    switch (change.target_change_type()) {
    case v1::TargetChange::NO_CHANGE:
        // The consistent point is a NO_CHANGE for all targets (empty ids) with a read time, after
        // CURRENT; before CURRENT such a message changes nothing.
        if (change.target_ids().empty() && change.has_read_time() && m_current)
            return raiseIfChanged();
        return {};
    case v1::TargetChange::ADD: return {};
    case v1::TargetChange::CURRENT:
        if (concerns)
            m_current = true;
        return {};
    case v1::TargetChange::RESET:
        if (concerns) {
            m_pending.clear();
            // The next consistent point then replaces the held set with what the server sends
            // after this.
            m_pendingReset = true;
            m_current = false;
        }
        return {};
    case v1::TargetChange::REMOVE: {
        // A removal names its targets; an empty list here means nothing for this one.
        const auto& ids = change.target_ids();
        if (std::find(ids.begin(), ids.end(), m_targetId) == ids.end())
            return {};
        // A nonzero cause code is cast to the error code as is; a zero code or no cause means the
        // target ended without error.
        if (change.has_cause() && change.cause().code() != 0) {
            Result result;
            result.outcome = Outcome::Error;
            result.error = FirestoreError(static_cast<ErrorCode>(change.cause().code()),
                                          QString::fromStdString(change.cause().message()));
            return result;
        }
        return Result{Outcome::Reconnect, std::nullopt, std::nullopt};
    }
    default: return {};
    }
}

std::size_t WatchTarget::pendingCount() const
{
    // Counts what the set would hold once pending were applied, without applying it. E.g. held {A,
    // B}, pending {A: gone, B: changed, C: new}: 2, minus 1 for A, nothing for B (already held),
    // plus 1 for C, gives 2. After a reset it starts from 0 and counts only present pending
    // documents.
    std::size_t count = m_pendingReset ? 0 : m_documents.size();
    for (const auto& [path, document] : m_pending) {
        const bool held = !m_pendingReset && m_documents.count(path) > 0;
        if (document && !held)
            ++count;
        else if (!document && held)
            --count;
    }
    return count;
}

WatchTarget::Result WatchTarget::applyExistenceFilter(const v1::ExistenceFilter& filter)
{
    // A matching count, or a filter for another target, leaves everything as it is.
    if (filter.target_id() != m_targetId || static_cast<std::size_t>(filter.count()) == pendingCount())
        return {};
    // Documents left the target that the stream never named: only a fresh listen tells which.
    m_resumeToken.clear();
    m_pending.clear();
    m_pendingResumeToken.clear();
    m_current = false;
    return Result{Outcome::Relisten, std::nullopt, std::nullopt};
}

WatchTarget::Result WatchTarget::raiseIfChanged()
{
    // The apply call stands first in the ||, so pending changes are folded in even on the first
    // raise; !m_hasRaised makes the first consistent point raise a snapshot even when it is empty.
    const bool changed = (m_pendingReset ? replaceByPending() : applyPendingChanges()) || !m_hasRaised;
    m_pending.clear();
    m_pendingReset = false;
    if (!m_pendingResumeToken.isEmpty())
        m_resumeToken = m_pendingResumeToken;
    if (!changed)
        return {};

    m_hasRaised = true;
    std::vector<DocumentSnapshot> documents;
    // Only the first shown() documents are copied; those past the limit stay held so they can move
    // into view when a shown one leaves.
    documents.reserve(shown());
    for (std::size_t i = 0; i < shown(); ++i)
        documents.push_back(*m_ordered[i].document);
    Result result;
    result.outcome = Outcome::Snapshot;
    result.snapshot = QuerySnapshot{std::move(documents)};
    return result;
}

// Takes the pending changes into the held set one by one. Only a document that was or becomes
// one of the shown ones changes the snapshot; one sent again unchanged leaves everything alone.
bool WatchTarget::applyPendingChanges()
{
    bool changed = false;
    for (auto& [path, document] : m_pending) {
        // m_ordered points at values inside m_documents' nodes, which std::map keeps in place
        // while other entries are added or erased.
        auto held = m_documents.find(path);
        if (held != m_documents.end()) {
            if (document && sameDocument(held->second, *document))
                continue;
            const std::size_t shownBefore = shown();
            // The old entry leaves the ordered vector before the document is overwritten or
            // erased, because its key points into that document and eraseOrdered finds it by that
            // key. It changes the snapshot only if it stood among the shown ones.
            changed = eraseOrdered(held->second) < shownBefore || changed;
            if (!document) {
                m_documents.erase(held);
                continue;
            }
            held->second = std::move(*document);
        } else {
            // Leaving a document that was never held changes nothing.
            if (!document)
                continue;
            held = m_documents.emplace(path, std::move(*document)).first;
        }
        const std::size_t at = insertOrdered(held->second);
        // E.g. limit 2 and order [A, B, C]: C changes but stays last, so it is erased at 2 and
        // inserted at 2, neither below 2, and no snapshot is raised; moved to the front, it is
        // inserted at 0 and the snapshot changes.
        changed = at < shown() || changed;
    }
    return changed;
}

// The pending documents are the whole set (after a reset, or a listen without a resume token).
bool WatchTarget::replaceByPending()
{
    std::map<QString, DocumentSnapshot> documents;
    // Only present documents go in; entries for documents that left are dropped, since the new set
    // is exactly what was sent.
    for (auto& [path, document] : m_pending)
        if (document)
            documents.emplace(path, std::move(*document));
    std::vector<Ordered> inOrder;
    inOrder.reserve(documents.size());
    for (const auto& [path, document] : documents)
        inOrder.push_back(ordered(document));
    std::stable_sort(inOrder.begin(), inOrder.end(),
                     [this](const Ordered& a, const Ordered& b) { return precedes(a, b); });

    // The old set stays alive until the shown documents of both are compared.
    const std::size_t shownBefore = shown();
    std::swap(inOrder, m_ordered);
    // The count check comes first, so std::equal never reads past the new order's length. The set
    // counts as changed when the number shown differs, or when any shown position now holds
    // another path or other data.
    const bool changed =
        shown() != shownBefore ||
        !std::equal(m_ordered.begin(), m_ordered.begin() + static_cast<std::ptrdiff_t>(shownBefore), inOrder.begin(),
                    [](const Ordered& a, const Ordered& b) { return sameDocument(*a.document, *b.document); });
    // m_ordered already points into the nodes of documents; the move hands those nodes to
    // m_documents, so the pointers stay valid.
    m_documents = std::move(documents);
    return changed;
}

WatchTarget::Ordered WatchTarget::ordered(const DocumentSnapshot& document) const
{
    // The key is null without an order or when the document lacks the field.
    return Ordered{&document, m_query.orderBy ? document.field(m_query.orderBy->field) : nullptr};
}

bool WatchTarget::precedes(const Ordered& a, const Ordered& b) const
{
    return precedesInQueryOrder(*a.document, a.key, *b.document, b.key, m_query.orderBy);
}

// Where the document now stands in the query's order.
std::size_t WatchTarget::insertOrdered(const DocumentSnapshot& document)
{
    const Ordered entry = ordered(document);
    // lower_bound needs m_ordered sorted by precedes, which every insertion here keeps.
    const auto at = std::lower_bound(m_ordered.begin(), m_ordered.end(), entry,
                                     [this](const Ordered& a, const Ordered& b) { return precedes(a, b); });
    const auto index = static_cast<std::size_t>(at - m_ordered.begin());
    m_ordered.insert(at, entry);
    return index;
}

// Where the document stood in the query's order.
std::size_t WatchTarget::eraseOrdered(const DocumentSnapshot& document)
{
    // Finds the entry by a recomputed key, so the document must still hold the fields it had when
    // inserted.
    auto at = std::lower_bound(m_ordered.begin(), m_ordered.end(), ordered(document),
                               [this](const Ordered& a, const Ordered& b) { return precedes(a, b); });
    if (at == m_ordered.end() || at->document != &document) // the order is total: never taken
        at =
            std::find_if(m_ordered.begin(), m_ordered.end(), [&](const Ordered& o) { return o.document == &document; });
    const auto index = static_cast<std::size_t>(at - m_ordered.begin());
    m_ordered.erase(at);
    return index;
}

// How many of the held documents the snapshot shows: the first ones, up to the query's limit.
std::size_t WatchTarget::shown() const
{
    if (!m_query.limit)
        return m_ordered.size();
    // A negative limit shows nothing: limit −3 gives 0, and limit 5 over 3 held documents gives 3.
    return std::min(m_ordered.size(), static_cast<std::size_t>(std::max(*m_query.limit, 0)));
}

void WatchTarget::sortForQuery(std::vector<DocumentSnapshot>& documents, const QueryDefinition& query)
{
    const std::optional<OrderBy>& order = query.orderBy;
    const auto key = [&](const DocumentSnapshot& d) { return order ? d.field(order->field) : nullptr; };
    // The same comparator as the held order, applied to a caller's own vector.
    std::stable_sort(documents.begin(), documents.end(), [&](const DocumentSnapshot& a, const DocumentSnapshot& b) {
        return precedesInQueryOrder(a, key(a), b, key(b), order);
    });
}

} // namespace firebase::firestore
