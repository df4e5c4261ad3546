#pragma once

#include "firebase/firestore/Backend.h"
#include "firebase/firestore/grpc/ExponentialBackoff.h"
#include "firebase/firestore/grpc/GrpcBackendOptions.h"
#include "firebase/firestore/grpc/ListenStream.h"
#include "firebase/firestore/grpc/Serializer.h"
#include "firebase/firestore/grpc/WatchTarget.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace firebase::firestore {

// One listener on its own Listen stream, on the main thread: fetches the token, opens the
// stream, feeds its target, and decides what a stream's end means. Transient failures reconnect
// after a backoff from the last resume token, unnoticed by the listener; a refused token is
// refreshed once; any other failure reaches the listener once, and the listener stops.
class WatchListener : public QObject {
public:
    // What the backend lends each of its listeners; it outlives them all.
    struct Connection {
        google::firestore::v1::Firestore::Stub* stub = nullptr;
        std::shared_ptr<MainThreadQueue> queue;
        std::shared_ptr<ActiveStreams> active;
        const Serializer* serializer = nullptr;
        const GrpcBackendOptions* options = nullptr;
    };

    WatchListener(Connection connection, QueryDefinition query, SnapshotCallback callback);
    ~WatchListener() override;

    void start();
    // Ends the stream at once; the callback is not called again.
    void stop();

private:
    static constexpr int kTargetId = 1;

    void beginAttempt(bool forceRefresh);
    void openStream(const std::optional<QString>& token);
    void handleResponse(const google::firestore::v1::ListenResponse& response);
    void handleClose(const grpc::Status& status);
    void retryLater();
    void fail(FirestoreError error);

    Connection m_connection;
    SnapshotCallback m_callback;
    WatchTarget m_target;
    ExponentialBackoff m_backoff;
    QTimer m_retryTimer;
    std::unique_ptr<ListenStream> m_stream;
    quint64 m_attempt = 0; // a token that arrives for an older attempt is dropped
    bool m_stopped = false;
    bool m_refreshedToken = false; // a refused token was refreshed and no answer came since
};

} // namespace firebase::firestore
