#include "firebase/firestore/grpc/WatchListener.h"

#include <QPointer>

namespace firebase::firestore {

namespace v1 = google::firestore::v1;

namespace {

// Failures that say nothing about the query itself: the server, the network or the load. The
// stream is opened again; CANCELLED here is the server's, since our own cancel reports nothing.
bool isTransient(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::OK:
    case grpc::StatusCode::CANCELLED:
    case grpc::StatusCode::UNKNOWN:
    case grpc::StatusCode::DEADLINE_EXCEEDED:
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
    case grpc::StatusCode::ABORTED:
    case grpc::StatusCode::INTERNAL:
    case grpc::StatusCode::UNAVAILABLE: return true;
    default: return false;
    }
}

} // namespace

WatchListener::WatchListener(Connection connection, QueryDefinition query, SnapshotCallback callback)
    : m_connection(std::move(connection)), m_callback(std::move(callback)), m_target(std::move(query), kTargetId),
      m_backoff(m_connection.options->backoff)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { beginAttempt(false); });
}

WatchListener::~WatchListener()
{
    stop();
}

void WatchListener::start()
{
    beginAttempt(false);
}

void WatchListener::stop()
{
    m_stopped = true;
    m_retryTimer.stop();
    m_stream.reset();
}

void WatchListener::beginAttempt(bool forceRefresh)
{
    if (m_stopped)
        return;
    m_stream.reset();
    const quint64 attempt = ++m_attempt;
    const GrpcBackendOptions& options = *m_connection.options;
    if (!options.useTls || !options.tokenProvider) {
        openStream(std::nullopt);
        return;
    }
    options.tokenProvider(forceRefresh, [self = QPointer<WatchListener>(this), attempt](
                                            std::optional<QString> token, std::optional<foundation::Error> error) {
        if (!self || self->m_stopped || self->m_attempt != attempt)
            return;
        // A token that could not be fetched is a passing failure like a lost connection.
        if (error)
            self->retryLater();
        else
            self->openStream(token);
    });
}

void WatchListener::openStream(const std::optional<QString>& token)
{
    const Serializer& serializer = *m_connection.serializer;
    const GrpcBackendOptions& options = *m_connection.options;

    m_target.streamStarted();
    v1::ListenRequest request;
    request.set_database(serializer.databaseName());
    *request.mutable_add_target() = serializer.toTarget(m_target.query(), m_target.targetId(), m_target.resumeToken());

    ListenStream::Metadata metadata;
    if (!options.useTls)
        metadata.emplace_back("authorization", "Bearer owner");
    else if (token && !token->isEmpty())
        metadata.emplace_back("authorization", "Bearer " + token->toStdString());
    metadata.emplace_back("google-cloud-resource-prefix", serializer.databaseName());
    metadata.emplace_back("x-goog-request-params", "database=" + serializer.databaseName());

    ListenStream::Handlers handlers;
    handlers.onResponse = [this](const v1::ListenResponse& response) { handleResponse(response); };
    handlers.onClose = [this](const grpc::Status& status) { handleClose(status); };
    m_stream = ListenStream::open(*m_connection.stub, m_connection.queue, m_connection.active, std::move(request),
                                  metadata, std::move(handlers));
}

void WatchListener::handleResponse(const v1::ListenResponse& response)
{
    // The server is answering: the connection and the token work.
    m_backoff.reset();
    m_refreshedToken = false;

    WatchTarget::Result result = m_target.apply(response, *m_connection.serializer);
    switch (result.outcome) {
    case WatchTarget::Outcome::None: return;
    case WatchTarget::Outcome::Snapshot: {
        // Last thing done here: the callback may stop this listener.
        SnapshotCallback callback = m_callback;
        callback(std::move(result.snapshot), std::nullopt);
        return;
    }
    case WatchTarget::Outcome::Relisten: beginAttempt(false); return;
    case WatchTarget::Outcome::Reconnect:
        m_stream.reset();
        retryLater();
        return;
    case WatchTarget::Outcome::Error: fail(std::move(*result.error)); return;
    }
}

void WatchListener::handleClose(const grpc::Status& status)
{
    m_stream.reset();
    const grpc::StatusCode code = status.error_code();
    if (code == grpc::StatusCode::UNAUTHENTICATED && !m_refreshedToken) {
        m_refreshedToken = true;
        beginAttempt(true);
        return;
    }
    if (isTransient(code)) {
        retryLater();
        return;
    }
    fail(FirestoreError(static_cast<ErrorCode>(code), QString::fromStdString(status.error_message())));
}

void WatchListener::retryLater()
{
    if (m_stopped)
        return;
    m_retryTimer.start(m_backoff.nextDelay());
}

void WatchListener::fail(FirestoreError error)
{
    stop();
    // Last thing done here: the callback may stop this listener.
    SnapshotCallback callback = m_callback;
    callback(std::nullopt, std::move(error));
}

} // namespace firebase::firestore
