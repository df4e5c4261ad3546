#include "firebase/firestore/grpc/GrpcBackend.h"

#include "firebase/firestore/grpc/WatchListener.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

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

std::shared_ptr<grpc::Channel> makeChannel(const GrpcBackendOptions& options)
{
    grpc::ChannelArguments arguments;
    if (options.connectionBackoff) {
        const int ms = static_cast<int>(options.connectionBackoff->count());
        // Only the waits between attempts: gRPC's minimum is also its connect timeout.
        arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, ms);
        arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, ms);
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
          stub(google::firestore::v1::Firestore::NewStub(channel)), queue(std::make_shared<MainThreadQueue>(&context)),
          active(std::make_shared<ActiveStreams>())
    {}

    GrpcBackendOptions options;
    Serializer serializer;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<google::firestore::v1::Firestore::Stub> stub;
    QObject context; // the main thread's end of every stream
    std::shared_ptr<MainThreadQueue> queue;
    std::shared_ptr<ActiveStreams> active;
    std::map<ListenerId, std::unique_ptr<WatchListener>> listeners;
    ListenerId nextId = 1;
};

GrpcBackend::GrpcBackend(GrpcBackendOptions options) : d(std::make_unique<Private>(std::move(options))) {}

GrpcBackend::GrpcBackend(const QString& projectId, TokenProvider tokenProvider)
    : GrpcBackend(GrpcBackendOptions::fromEnvironment(projectId, std::move(tokenProvider)))
{}

GrpcBackend::~GrpcBackend()
{
    d->queue->close();
    d->listeners.clear(); // cancels every stream
    // A cancelled call ends promptly; the wait only bounds a gRPC that does not.
    if (!d->active->waitUntilNone(std::chrono::seconds(10)))
        qWarning("[Firestore] Listen streams still open at shutdown");
}

Backend::ListenerId GrpcBackend::listen(const QueryDefinition& query, SnapshotCallback callback)
{
    const ListenerId id = d->nextId++;
    WatchListener::Connection connection{d->stub.get(), d->queue, d->active, &d->serializer, &d->options};
    auto listener = std::make_unique<WatchListener>(std::move(connection), query, std::move(callback));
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
