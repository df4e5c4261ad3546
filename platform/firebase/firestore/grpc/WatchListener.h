#pragma once

#include "firebase/firestore/Backend.h"
#include "firebase/firestore/grpc/GrpcBackendOptions.h"
#include "firebase/firestore/grpc/ListenStream.h"
#include "firebase/firestore/grpc/Serializer.h"
#include "firebase/firestore/grpc/WatchTarget.h"
#include "foundation/Clock.h"

#include <QObject>

#include <memory>

namespace firebase::firestore {

// One listener on its own Listen stream, on the main thread: fetches the token, opens the
// stream, feeds its target, and decides what a stream's end means. Whatever ended it, the stream
// is opened again after a wait, for as long as the listener lives; the table in WatchListener.cpp
// says how long, and which failures the listener hears of.
class WatchListener : public QObject {
public:
    // What the backend lends each of its listeners; it outlives them all.
    struct Connection {
        ListenStream::Channel channel;
        const Serializer* serializer = nullptr;
        const GrpcBackendOptions* options = nullptr;
    };

    WatchListener(Connection connection, QueryDefinition query, SnapshotCallback callback);
    ~WatchListener() override;

    void start();
    // Ends the stream at once; the callback is not called again.
    void stop();
    // The desktop reports the network back: a listener that waits out a backoff for a lost
    // connection tries again now.
    void networkCameBack();

    // Why a stream ended; listed with its rules in WatchListener.cpp.
    enum class Ending : int;

private:
    static constexpr int kTargetId = 1;

    void beginAttempt();
    void openStream(const std::optional<QString>& token);
    void handleResponse(const google::firestore::v1::ListenResponse& response);
    void handleClose(const grpc::Status& status);
    void handleNoAnswer();
    // After the stream has gone: waits as the table says, then begins the next attempt.
    void end(Ending ending, std::optional<FirestoreError> error = std::nullopt);

    Connection m_connection;
    SnapshotCallback m_callback;
    WatchTarget m_target;
    ExponentialBackoff m_backoff;
    foundation::Timer m_retryTimer;
    foundation::Timer m_answerTimer;
    std::unique_ptr<ListenStream> m_stream;
    quint64 m_attempt = 0; // a token that arrives for an older attempt is dropped
    bool m_stopped = false;
    bool m_answered = false; // the server has sent something on the current stream
    bool m_needsFreshToken = false;
    bool m_failureReported = false; // since the last snapshot
    bool m_waitingForNetwork = false;
};

} // namespace firebase::firestore
