#include "localbackend/MemoryListenServer.h"

#include "firebase/firestore/Timestamp.h"
#include "firebase/firestore/grpc/Serializer.h"
#include "firebase/firestore/memory/MemoryDatabase.h"

#include "google/firestore/v1/listen.grpc.pb.h"

#include "ServerWriteQueue.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/server_callback.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace localbackend {

using namespace firebase::firestore;

namespace {
// Declared ahead because Shared's call map names ListenCall before the class is defined below.
class ListenCall;
}

// State shared by the server object and every call through shared_ptr, so calls still holding it
// after stop() keep a valid database reference, serializer and counters. The observer holds it
// only weakly.
struct MemoryListenServer::Shared {
    Shared(MemoryDatabase& database, const QString& projectId, const QString& databaseId)
        : database(database), serializer(projectId, databaseId)
    {}

    MemoryDatabase& database;
    const Serializer serializer;
    // Shared by all streams, so tokens run v1, v2, … across the whole server. Tokens sent back by
    // clients are only checked for emptiness, never parsed.
    std::atomic<std::uint64_t> version{0};
    // opened counts Listen calls created since this Shared was made. targets is the number of
    // targets held across all calls, kept by addTarget, removeTarget and OnDone.
    std::atomic<int> opened{0};
    std::atomic<int> targets{0};

    // Guards only `calls`. Each call has its own mutex for its targets and queue.
    std::mutex mutex;
    // Owns each call, keyed by its raw pointer so OnDone can find and release the entry for
    // `this`.
    std::map<ListenCall*, std::shared_ptr<ListenCall>> calls; // open calls

    // A resume token naming the database's state as of now.
    std::string nextResumeToken() { return "v" + std::to_string(++version); }
};

namespace {

using Shared = MemoryListenServer::Shared;

// A field path as the client writes it: a simple name, or a name between backticks with
// backticks and backslashes escaped. Nested paths (a.b) name no field of a flat query.
std::optional<QString> fieldName(const std::string& path)
{
    const QString text = QString::fromStdString(path);
    // An unquoted path is used as is unless it is empty or dotted: "title" gives title, "a.b"
    // gives nothing.
    if (!text.startsWith(u'`'))
        return text.isEmpty() || text.contains(u'.') ? std::nullopt : std::optional<QString>(text);
    // A single backtick, or a missing closing one, is refused.
    if (text.size() < 2 || !text.endsWith(u'`'))
        return std::nullopt;
    QString name;
    // Walks the characters between the backticks. A backslash takes the next character literally,
    // so `a\`b` gives a`b.
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\') {
            // A backslash with nothing before the closing backtick has nothing left to escape, so
            // the path is refused.
            if (i + 2 >= text.size())
                return std::nullopt;
            c = text[++i];
        }
        name += c;
    }
    return name;
}

using QueryOrError = std::variant<QueryDefinition, QString>;

// Starts as Equal and switches only the operator. Any operator other than EQUAL, ARRAY_CONTAINS
// and IN gives nullopt, which queryOf reports as an unsupported filter.
std::optional<FieldFilter> fieldFilter(const v1::StructuredQuery::FieldFilter& filter, const Serializer& serializer)
{
    const auto name = fieldName(filter.field().field_path());
    if (!name)
        return std::nullopt;
    FieldFilter out{*name, FieldFilter::Op::Equal, serializer.fromProto(filter.value())};
    switch (filter.op()) {
    case v1::StructuredQuery::FieldFilter::EQUAL: return out;
    case v1::StructuredQuery::FieldFilter::ARRAY_CONTAINS: out.op = FieldFilter::Op::ArrayContains; return out;
    case v1::StructuredQuery::FieldFilter::IN:
        out.op = FieldFilter::Op::In;
        // IN needs a non-empty array value. A scalar or [] is refused rather than matching
        // nothing.
        if (!out.value.asArray() || out.value.asArray()->empty())
            return std::nullopt;
        return out;
    default: return std::nullopt;
    }
}

// The query of a listen target, as the in-memory database runs it, or why it cannot be run.
QueryOrError queryOf(const v1::Target& target, const Serializer& serializer)
{
    if (!target.has_query() || !target.query().has_structured_query())
        return QStringLiteral("Only query targets are supported.");
    // The parent must be exactly the documents root, so queries under a document (subcollections)
    // are refused.
    if (target.query().parent() != serializer.documentsRoot())
        return QStringLiteral("Only top-level collections can be queried.");
    const v1::StructuredQuery& query = target.query().structured_query();
    // Collection-group queries and queries over several collections are refused.
    if (query.from_size() != 1 || query.from(0).all_descendants() || query.from(0).collection_id().empty())
        return QStringLiteral("A query reads exactly one collection.");

    QueryDefinition out;
    out.collection = QString::fromStdString(query.from(0).collection_id());
    // A single field filter, or each member of an AND, lands in this flat list. With no where
    // clause it stays empty and the whole collection is read.
    std::vector<const v1::StructuredQuery::FieldFilter*> filters;
    if (query.where().has_field_filter()) {
        filters.push_back(&query.where().field_filter());
    } else if (query.where().has_composite_filter()) {
        const auto& all = query.where().composite_filter();
        if (all.op() != v1::StructuredQuery::CompositeFilter::AND)
            return QStringLiteral("Only AND filters are supported.");
        for (const auto& filter : all.filters()) {
            if (!filter.has_field_filter())
                return QStringLiteral("Nested composite filters are not supported.");
            filters.push_back(&filter.field_filter());
        }
    }
    for (const auto* filter : filters) {
        auto converted = fieldFilter(*filter, serializer);
        if (!converted)
            return QStringLiteral("Unsupported filter on '%1'.")
                .arg(QString::fromStdString(filter->field().field_path()));
        out.filters.push_back(std::move(*converted));
    }

    // Only the first order is kept. A later one is accepted only when it is the implicit __name__
    // tie-break in the same direction.
    for (int i = 0; i < query.order_by_size(); ++i) {
        const auto& order = query.order_by(i);
        const auto name = fieldName(order.field().field_path());
        const bool descending = order.direction() == v1::StructuredQuery::DESCENDING;
        if (!name)
            return QStringLiteral("Unsupported order field.");
        // A trailing order by document name in the same direction is what the database does anyway.
        if (i > 0 && *name == u"__name__" && out.orderBy && out.orderBy->descending == descending)
            continue;
        if (i > 0)
            return QStringLiteral("Only one order is supported.");
        out.orderBy = OrderBy{*name, descending};
    }
    // The limit is carried over only when present. Zero or negative values are refused.
    if (query.has_limit()) {
        if (query.limit().value() < 1)
            return QStringLiteral("The limit must be at least 1.");
        out.limit = query.limit().value();
    }
    return out;
}

// With no targetId, target_ids stays empty, which the protocol reads as every target of the
// stream. An empty token leaves resume_token unset.
v1::ListenResponse targetChange(v1::TargetChange::TargetChangeType type, std::optional<int> targetId,
                                const std::string& resumeToken = {})
{
    v1::ListenResponse response;
    v1::TargetChange* change = response.mutable_target_change();
    change->set_target_change_type(type);
    if (targetId)
        change->add_target_ids(*targetId);
    if (!resumeToken.empty())
        change->set_resume_token(resumeToken);
    return response;
}

// The database is consistent for every target of the stream as of now.
v1::ListenResponse consistentPoint(const std::string& resumeToken)
{
    // A NO_CHANGE for all targets carrying a read time of now. This is what lets the client raise
    // a snapshot after the preceding changes.
    v1::ListenResponse response = targetChange(v1::TargetChange::NO_CHANGE, std::nullopt, resumeToken);
    *response.mutable_target_change()->mutable_read_time() = Serializer::toProto(Timestamp::now());
    return response;
}

// Ends one target with a cause, leaving the stream and its other targets open.
v1::ListenResponse removal(int targetId, grpc::StatusCode code, const QString& message)
{
    v1::ListenResponse response = targetChange(v1::TargetChange::REMOVE, targetId);
    response.mutable_target_change()->mutable_cause()->set_code(code);
    response.mutable_target_change()->mutable_cause()->set_message(message.toStdString());
    return response;
}

// One Listen call. Its targets remember what the client was last told, so that each change
// of the database is sent as the difference. Responses go out one at a time from a queue;
// Start* calls are made outside the lock, since gRPC may run a reaction at once.
class ListenCall final : public grpc::ServerBidiReactor<v1::ListenRequest, v1::ListenResponse> {
    using Step = testsupport::ServerWriteQueue<v1::ListenResponse>::Step;

public:
    // Keeps Shared alive for as long as the call lives, even past a stop() of the server.
    explicit ListenCall(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    // Starts the call once it is known to the server, so that its end always finds it there.
    void begin(grpc::CallbackServerContext* context)
    {
        const auto& metadata = context->client_metadata();
        const auto authorization = metadata.find("authorization");
        // The header must be exactly "Bearer owner". Any other call ends before its first read, so
        // it never reaches handle.
        if (authorization == metadata.end() || authorization->second != "Bearer owner") {
            finish(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "Local calls carry \"Bearer owner\"."));
            return;
        }
        // Only one read is ever outstanding. The next is started from OnReadDone.
        StartRead(&m_request);
    }

    void OnReadDone(bool ok) override
    {
        if (!ok)
            return; // the client has said all it will; the call stays open until it ends
        // handle returns false once the call is ending, which stops the read loop.
        if (handle(m_request))
            StartRead(&m_request);
    }

    // Runs on the thread that changed the database. Every target is recomputed. A consistent point
    // with a new token goes out only if some target's result actually differed, so a write to an
    // unrelated collection sends nothing.
    void onDatabaseChanged()
    {
        std::unique_lock lock(m_mutex);
        if (m_writes.finishing() || m_targets.empty())
            return;
        bool changed = false;
        for (auto& [id, target] : m_targets)
            changed = sendDifference(id, target) || changed;
        if (changed)
            enqueue(consistentPoint(m_shared->nextResumeToken()));
        flush(lock);
    }

    // The write queue decides whether to write the next queued response, finish the call, or do
    // nothing.
    void OnWriteDone(bool ok) override
    {
        std::unique_lock lock(m_mutex);
        act(m_writes.writeDone(ok), lock);
    }

    // A cancelled call ends through the same queue path as any other.
    void OnCancel() override { finish(grpc::Status::CANCELLED); }

    // self is declared before the lock, so it is destroyed after Shared's mutex is released. If it
    // holds the last reference, `this` and possibly Shared die only then.
    void OnDone() override
    {
        std::shared_ptr<ListenCall> self;
        {
            std::lock_guard lock(m_mutex);
            // Removes this call's targets from the server-wide count before they are dropped.
            m_shared->targets -= static_cast<int>(m_targets.size());
            m_targets.clear();
        }
        std::lock_guard lock(m_shared->mutex);
        auto it = m_shared->calls.find(this);
        if (it != m_shared->calls.end()) {
            self = std::move(it->second); // may be the last reference: nothing touches `this` after
            m_shared->calls.erase(it);
        }
    }

private:
    // `sent` is the client's view of the target. sendDifference compares the new result against it
    // and then replaces it.
    struct Target {
        QueryDefinition query;
        std::map<QString, DocumentSnapshot> sent; // by path, as the client holds it
    };

    // False when the call is ending and reads no more.
    bool handle(const v1::ListenRequest& request)
    {
        std::unique_lock lock(m_mutex);
        if (m_writes.finishing())
            return false;
        // The request must name the serializer's configured database. A mismatch ends the whole
        // call, not just one target.
        if (request.database() != m_shared->serializer.databaseName()) {
            finishLocked(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "Unknown database " + request.database()),
                         lock);
            return false;
        }
        // A request carrying neither an add nor a remove changes nothing, but flush still runs so
        // the lock is released.
        if (request.has_add_target())
            addTarget(request.add_target());
        else if (request.target_change_case() == v1::ListenRequest::kRemoveTarget)
            removeTarget(request.remove_target());
        flush(lock);
        return true;
    }

    // Sends, in this order: ADD, RESET (only on resume), every document, CURRENT with a fresh
    // token, then a consistent point with that same token.
    void addTarget(const v1::Target& target)
    {
        const int id = target.target_id();
        // A duplicate id is refused with ALREADY_EXISTS while the existing target keeps running.
        if (m_targets.count(id)) {
            enqueue(removal(id, grpc::StatusCode::ALREADY_EXISTS,
                            QStringLiteral("Target %1 is already listened to.").arg(id)));
            return;
        }
        QueryOrError query = queryOf(target, m_shared->serializer);
        if (auto* error = std::get_if<QString>(&query)) {
            enqueue(removal(id, grpc::StatusCode::INVALID_ARGUMENT, *error));
            return;
        }
        Target& added = m_targets[id];
        added.query = std::get<QueryDefinition>(std::move(query));
        // Counted only once the query is accepted, so refused targets never appear in
        // activeTargetCount.
        ++m_shared->targets;
        enqueue(targetChange(v1::TargetChange::ADD, id));
        // The client keeps what it held before a resume; the whole result replaces it.
        if (!target.resume_token().empty())
            enqueue(targetChange(v1::TargetChange::RESET, id));
        // `sent` is still empty here, so the whole current result goes out as document changes.
        sendDifference(id, added);
        const std::string token = m_shared->nextResumeToken();
        enqueue(targetChange(v1::TargetChange::CURRENT, id, token));
        enqueue(consistentPoint(token));
    }

    void removeTarget(int id)
    {
        // An unknown id is ignored without any reply.
        if (m_targets.erase(id) == 0)
            return;
        --m_shared->targets;
        enqueue(targetChange(v1::TargetChange::REMOVE, id));
    }

    // Sends what differs between the target's current result and what the client was told.
    bool sendDifference(int id, Target& target)
    {
        const Serializer& serializer = m_shared->serializer;
        std::map<QString, DocumentSnapshot> now;
        // The result is re-keyed by path so both directions of the comparison are lookups.
        for (DocumentSnapshot& document : m_shared->database.runQuery(target.query))
            now.emplace(document.path(), std::move(document));

        bool changed = false;
        for (const auto& [path, document] : now) {
            auto before = target.sent.find(path);
            // Only field data is compared. A document re-written with identical fields is not sent
            // again.
            if (before != target.sent.end() && before->second.data() == document.data())
                continue;
            v1::ListenResponse response;
            v1::DocumentChange* change = response.mutable_document_change();
            change->mutable_document()->set_name(serializer.resourceName(path));
            auto* fields = change->mutable_document()->mutable_fields();
            // Sends all fields of the document, not just the ones that changed.
            for (const auto& [name, value] : document.data())
                (*fields)[name.toStdString()] = serializer.toProto(value);
            change->add_target_ids(id);
            enqueue(std::move(response));
            changed = true;
        }
        // For documents that left the result: if the path still exists it stopped matching the
        // query and gets a DocumentRemove; if it is gone it gets a DocumentDelete. Example: an
        // event whose filtered field changed becomes a remove.
        for (const auto& [path, document] : target.sent) {
            if (now.count(path))
                continue;
            v1::ListenResponse response;
            const std::string name = serializer.resourceName(path);
            *(m_shared->database.document(path) ? response.mutable_document_remove()->mutable_read_time()
                                                : response.mutable_document_delete()->mutable_read_time()) =
                Serializer::toProto(Timestamp::now());
            if (response.has_document_remove()) {
                response.mutable_document_remove()->set_document(name);
                response.mutable_document_remove()->add_removed_target_ids(id);
            } else {
                response.mutable_document_delete()->set_document(name);
                response.mutable_document_delete()->add_removed_target_ids(id);
            }
            enqueue(std::move(response));
            changed = true;
        }
        // The new result becomes the client's view, so the next call diffs against it.
        target.sent = std::move(now);
        return changed;
    }

    void enqueue(v1::ListenResponse response)
    {
        // push returns Write only when the queue was idle. Only a flag is set here, so the write
        // actually starts in flush.
        if (m_writes.push(std::move(response)) == Step::Write)
            m_startWriting = true;
    }

    // Starts writing what was queued, when nothing is being written; releases the lock.
    void flush(std::unique_lock<std::mutex>& lock)
    {
        // Clearing the flag means one queued burst starts one write chain, even if several
        // responses were queued while holding the lock.
        act(std::exchange(m_startWriting, false) ? Step::Write : Step::None, lock);
    }

    void finish(const grpc::Status& status)
    {
        std::unique_lock lock(m_mutex);
        finishLocked(status, lock);
    }

    // Ends the call once what was queued has gone out; releases the lock.
    void finishLocked(const grpc::Status& status, std::unique_lock<std::mutex>& lock)
    {
        // Pending responses are written first, then the status ends the call.
        act(m_writes.finish(status), lock);
    }

    // Does what the write queue says, outside the lock.
    void act(Step step, std::unique_lock<std::mutex>& lock) { m_writes.carryOut(step, *this, lock); }

    std::shared_ptr<Shared> m_shared;
    v1::ListenRequest m_request; // read by gRPC; only one read is outstanding

    std::mutex m_mutex;
    std::map<int, Target> m_targets;
    testsupport::ServerWriteQueue<v1::ListenResponse> m_writes;
    bool m_startWriting = false; // the first message queued while idle waits for flush()
};

} // namespace

// Hands gRPC a raw reactor pointer. Ownership stays in Shared's map until OnDone.
class ListenService final : public v1::Firestore::CallbackService {
public:
    explicit ListenService(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    grpc::ServerBidiReactor<v1::ListenRequest, v1::ListenResponse>*
    Listen(grpc::CallbackServerContext* context) override
    {
        // Counted before authentication, so refused streams also appear in openedStreamCount.
        ++m_shared->opened;
        auto call = std::make_shared<ListenCall>(m_shared);
        ListenCall* raw = call.get();
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->calls.emplace(raw, std::move(call));
        }
        // begin runs after the call is in the map, so even an immediate finish on bad auth reaches
        // an OnDone that finds its entry.
        raw->begin(context);
        return raw;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

MemoryListenServer::MemoryListenServer(MemoryDatabase& database, Options options)
    : m_database(database), m_options(std::move(options))
{}

MemoryListenServer::MemoryListenServer(MemoryDatabase& database) : MemoryListenServer(database, Options{}) {}

MemoryListenServer::~MemoryListenServer()
{
    stop();
}

bool MemoryListenServer::start()
{
    // A second start while running does nothing and reports success.
    if (m_server)
        return true;
    // Each start gets a fresh Shared, so counters and the token version restart from zero. Calls
    // from an earlier run keep the old Shared.
    m_shared = std::make_shared<Shared>(m_database, m_options.projectId, m_options.databaseId);
    m_service = std::make_unique<ListenService>(m_shared);
    grpc::ServerBuilder builder;
    // Disables port reuse, so binding fails rather than sharing the port with another process.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    // Clients ping quiet connections every 30 s, as the backend's own servers allow.
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 10000);
    int selected = 0;
    // After a first start m_port holds the chosen port, so a restart binds the same one. Otherwise
    // the configured port is used, where 0 asks for a free one.
    builder.AddListeningPort("127.0.0.1:" + std::to_string(m_port ? m_port : m_options.port),
                             grpc::InsecureServerCredentials(), &selected);
    builder.RegisterService(m_service.get());
    m_server = builder.BuildAndStart();
    // selected stays 0 when the port could not be bound, even if a server object was built.
    if (!m_server || selected == 0) {
        m_server.reset();
        m_service.reset();
        return false;
    }
    m_port = selected;
    // The observer holds only a weak_ptr, so a change arriving after Shared is gone does nothing.
    m_observer = m_database.addObserver([shared = std::weak_ptr<Shared>(m_shared)](const MemoryDatabase::Change&) {
        const std::shared_ptr<Shared> locked = shared.lock();
        if (!locked)
            return;
        // The calls are copied and the Shared lock is released before notifying. onDatabaseChanged
        // takes each call's own lock, and OnDone takes Shared's lock, so calling under it would
        // nest the two.
        std::vector<std::shared_ptr<ListenCall>> calls;
        {
            std::lock_guard lock(locked->mutex);
            for (const auto& [raw, call] : locked->calls)
                calls.push_back(call);
        }
        for (const auto& call : calls)
            call->onDatabaseChanged();
    });
    return true;
}

void MemoryListenServer::stop()
{
    if (!m_server)
        return;
    // The observer is removed first, so no database change reaches calls during shutdown.
    m_database.removeObserver(m_observer);
    // Open streams get 100 ms before they are cancelled; Wait then blocks until the server has
    // stopped.
    m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(100));
    m_server->Wait();
    m_server.reset();
    {
        std::lock_guard lock(m_shared->mutex);
        // Drops the server's references to calls that have not reached OnDone. m_port is kept for
        // the next start.
        m_shared->calls.clear();
    }
    m_service.reset();
}

QString MemoryListenServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// 0 before the first start. After stop() the counts of the last run remain, since m_shared is
// kept.
int MemoryListenServer::openedStreamCount() const
{
    return m_shared ? m_shared->opened.load() : 0;
}

int MemoryListenServer::activeTargetCount() const
{
    return m_shared ? m_shared->targets.load() : 0;
}

} // namespace localbackend
