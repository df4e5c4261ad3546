#include "firebase/firestore/grpc/GrpcBackend.h"

#include "firebase/firestore/grpc/CompletionQueueThread.h"
#include "firebase/firestore/grpc/QuietEventEngine.h"
#include "firebase/firestore/grpc/WatchListener.h"
#include "foundation/NetworkReachability.h"
#include "foundation/Log.h"

#include <grpcpp/channel.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <absl/synchronization/mutex.h>

#include <QDebug>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <map>

namespace firebase::firestore {

namespace {

// The system's trusted roots as PEM; empty where Qt has no TLS backend, which leaves gRPC with
// its own bundled roots.
std::string systemRootCertificates()
{
    QByteArray pem;
    for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates())
        pem += certificate.toPem();
    return pem.toStdString();
}

// gRPC polls every client channel from its timer thread every 5 s, in case no thread of the
// process polls; the backend's completion-queue thread always does. gRPC reads the setting once,
// when it first starts in the process (asking it whether it has started counts), so the backup
// poll is turned off here, before the first channel, unless the environment says otherwise.
void turnOffBackupPolling()
{
    static constexpr const char* kBackupPollInterval = "GRPC_CLIENT_CHANNEL_BACKUP_POLL_INTERVAL_MS";
    if (!qEnvironmentVariableIsSet(kBackupPollInterval))
        qputenv(kBackupPollInterval, "0");
}

// gRPC's locks are absl's, and Debian builds absl with its debug checks: every lock and unlock
// also keeps absl's graph of lock order for its deadlock detector, behind one spin lock for the
// whole process. That is absl's own debugging aid; without it every gRPC thread does less per
// message and none waits for another on that lock.
void turnOffLockOrderChecks()
{
    absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
}

std::shared_ptr<grpc::Channel> makeChannel(const GrpcBackendOptions& options)
{
    turnOffBackupPolling();
    turnOffLockOrderChecks();
    QuietEventEngine::install();
    grpc::ChannelArguments arguments;
    // A connection that dies without a reset (sleep, a new network, a NAT that forgot it) is
    // found by its unanswered ping. Pings go on for as long as the streams are quiet, and only
    // while there are streams.
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, static_cast<int>(options.keepaliveTime.count()));
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, static_cast<int>(options.keepaliveTimeout.count()));
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    if (options.connectionBackoff) {
        const int ms = static_cast<int>(options.connectionBackoff->count());
        // Only the waits between attempts: gRPC's minimum is also its connect timeout.
        arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, ms);
        arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, ms);
    } else {
        // A stream opened while the channel waits to connect again fails at once, so the
        // channel waits no longer than a listener does (gRPC's own cap is two minutes).
        arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, static_cast<int>(options.backoff.maxDelay.count()));
    }
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (options.useTls) {
        grpc::SslCredentialsOptions ssl;
        ssl.pem_root_certs =
            options.rootCertificates.isEmpty() ? systemRootCertificates() : options.rootCertificates.toStdString();
        credentials = grpc::SslCredentials(ssl);
    } else {
        credentials = grpc::InsecureChannelCredentials();
    }
    return grpc::CreateCustomChannel(options.host.toStdString(), credentials, arguments);
}

} // namespace

struct GrpcBackend::Private {
    explicit Private(GrpcBackendOptions o)
        : options(std::move(o)), serializer(options.projectId, options.databaseId), channel(makeChannel(options)),
          stub(channel), queue(std::make_shared<MainThreadQueue>(&context)), active(std::make_shared<ActiveStreams>()),
          completions([queue = queue] { queue->handOver(); })
    {}

    WatchListener::Connection connection() { return {{&stub, &completions, queue, active}, &serializer, &options}; }

    // The desktop reports the network back: the channel connects again at once rather than at
    // the end of its own backoff, and so do the listeners that wait out theirs.
    void networkCameBack()
    {
        grpc::experimental::ChannelResetConnectionBackoff(channel.get());
        for (const auto& [id, listener] : listeners)
            listener->networkCameBack();
    }

    GrpcBackendOptions options;
    Serializer serializer;
    std::shared_ptr<grpc::Channel> channel;
    grpc::GenericStub stub;
    QObject context; // the main thread's end of every stream
    std::shared_ptr<MainThreadQueue> queue;
    std::shared_ptr<ActiveStreams> active;
    // Every call's operations come back here, and what they read goes over to the main thread
    // once a burst is read; gone before everything above.
    CompletionQueueThread completions;
    std::map<ListenerId, std::unique_ptr<WatchListener>> listeners;
    ListenerId nextId = 1;
};

GrpcBackend::GrpcBackend(GrpcBackendOptions options) : d(std::make_unique<Private>(std::move(options)))
{
    QObject::connect(&foundation::NetworkReachability::shared(), &foundation::NetworkReachability::becameReachable,
                     &d->context, [d = d.get()] { d->networkCameBack(); });
}

GrpcBackend::GrpcBackend(const QString& projectId, TokenProvider tokenProvider)
    : GrpcBackend(GrpcBackendOptions::fromEnvironment(projectId, std::move(tokenProvider)))
{}

GrpcBackend::~GrpcBackend()
{
    d->queue->close();
    d->listeners.clear(); // cancels every stream
    // A cancelled call ends promptly; the wait only bounds a gRPC that does not. Such a gRPC
    // still uses the channel and the queue, so they are left to it rather than freed.
    if (!d->active->waitUntilNone(std::chrono::seconds(10))) {
        qCWarning(foundation::lcFirestore, "[Firestore] Listen streams still open at shutdown");
        (void)d.release();
    }
}

Backend::ListenerId GrpcBackend::listen(const QueryDefinition& query, SnapshotCallback callback)
{
    const ListenerId id = d->nextId++;
    auto listener = std::make_unique<WatchListener>(d->connection(), query, std::move(callback));
    WatchListener* started = listener.get();
    d->listeners.emplace(id, std::move(listener));
    started->start();
    return id;
}

void GrpcBackend::stopListening(ListenerId id)
{
    auto it = d->listeners.find(id);
    if (it == d->listeners.end())
        return;
    std::unique_ptr<WatchListener> listener = std::move(it->second);
    d->listeners.erase(it);
    listener->stop();
}

} // namespace firebase::firestore
