#include "firebase/firestore/grpc/WatchTarget.h"

#include <algorithm>

namespace firebase::firestore {

namespace {

QByteArray toBytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Document paths order segment by segment, each by its UTF-8 bytes, as the server orders names.
int comparePaths(const QString& a, const QString& b)
{
    const QList<QStringView> x = QStringView(a).split(u'/');
    const QList<QStringView> y = QStringView(b).split(u'/');
    for (qsizetype i = 0; i < x.size() && i < y.size(); ++i) {
        const QByteArray l = x[i].toUtf8();
        const QByteArray r = y[i].toUtf8();
        if (l != r)
            return l < r ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

bool sameDocuments(const std::vector<DocumentSnapshot>& a, const std::vector<DocumentSnapshot>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DocumentSnapshot& x, const DocumentSnapshot& y) {
        return x.path() == y.path() && x.data() == y.data();
    });
}

} // namespace

WatchTarget::WatchTarget(QueryDefinition query, int targetId) : m_query(std::move(query)), m_targetId(targetId) {}

void WatchTarget::streamStarted()
{
    m_pending.clear();
    m_pendingResumeToken.clear();
    m_current = false;
    m_pendingReset = m_resumeToken.isEmpty();
}

bool WatchTarget::concernsThis(const google::protobuf::RepeatedField<std::int32_t>& targetIds) const
{
    return targetIds.empty() || std::find(targetIds.begin(), targetIds.end(), m_targetId) != targetIds.end();
}

WatchTarget::Result WatchTarget::apply(const v1::ListenResponse& response, const Serializer& serializer)
{
    // A name outside this database, or one that names no document, is no document of this target.
    const auto leaves = [&](const std::string& name) {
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
        if (!path)
            return {};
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
    if (concerns && !change.resume_token().empty() && change.target_change_type() != v1::TargetChange::REMOVE)
        m_pendingResumeToken = toBytes(change.resume_token());

    switch (change.target_change_type()) {
    case v1::TargetChange::NO_CHANGE:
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
            m_pendingReset = true;
            m_current = false;
        }
        return {};
    case v1::TargetChange::REMOVE: {
        // A removal names its targets; an empty list here means nothing for this one.
        const auto& ids = change.target_ids();
        if (std::find(ids.begin(), ids.end(), m_targetId) == ids.end())
            return {};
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
    if (m_pendingReset)
        m_documents.clear();
    for (auto& [path, document] : m_pending) {
        if (document)
            m_documents.insert_or_assign(path, std::move(*document));
        else
            m_documents.erase(path);
    }
    m_pending.clear();
    m_pendingReset = false;
    if (!m_pendingResumeToken.isEmpty())
        m_resumeToken = m_pendingResumeToken;

    std::vector<DocumentSnapshot> documents;
    documents.reserve(m_documents.size());
    for (const auto& [path, document] : m_documents)
        documents.push_back(document);
    sortForQuery(documents, m_query);
    if (m_query.limit && documents.size() > static_cast<std::size_t>(std::max(*m_query.limit, 0)))
        documents.resize(static_cast<std::size_t>(std::max(*m_query.limit, 0)));

    if (m_hasRaised && sameDocuments(documents, m_lastRaised))
        return {};
    m_hasRaised = true;
    m_lastRaised = documents;
    Result result;
    result.outcome = Outcome::Snapshot;
    result.snapshot = QuerySnapshot{std::move(documents)};
    return result;
}

void WatchTarget::sortForQuery(std::vector<DocumentSnapshot>& documents, const QueryDefinition& query)
{
    const std::optional<OrderBy>& order = query.orderBy;
    std::stable_sort(documents.begin(), documents.end(), [&](const DocumentSnapshot& a, const DocumentSnapshot& b) {
        int c = 0;
        if (order) {
            static const Value missing;
            const Value* x = a.field(order->field);
            const Value* y = b.field(order->field);
            c = Value::compare(x ? *x : missing, y ? *y : missing);
        }
        if (c == 0)
            c = comparePaths(a.path(), b.path());
        return order && order->descending ? c > 0 : c < 0;
    });
}

} // namespace firebase::firestore
