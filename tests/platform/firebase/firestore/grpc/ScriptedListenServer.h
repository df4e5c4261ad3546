#pragma once

#include "google/firestore/v1/listen.grpc.pb.h"

#include <grpcpp/support/status.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A Listen server of our own on 127.0.0.1 that the test drives by hand: it records every stream
// the client opens (its metadata and requests) and sends, on a given stream, exactly the
// responses and the end the test asks for. Streams are numbered from 0 in the order they were
// opened, across restarts. The test-side calls run on the main thread; the waits run its event
// loop, so the client under test keeps working meanwhile. Clients may send keepalive pings as
// often as they like.
class ScriptedListenServer {
public:
    struct TlsIdentity {
        QByteArray certificateChain; // PEM
        QByteArray privateKey;       // PEM
    };

    ScriptedListenServer();
    ~ScriptedListenServer();

    // Listens on a free port the first time, and on that same port after stop().
    bool start(std::optional<TlsIdentity> tls = std::nullopt);
    // Goes away as a crashed or restarted server does: every open stream is cut.
    void stop();
    int port() const { return m_port; }
    QString address() const;

    int streamCount() const;
    bool waitForStreams(int count, int timeoutMs = 10000);
    // The stream ended: the server finished it, or the client cancelled it.
    bool waitForClosed(int stream, int timeoutMs = 10000);
    bool wasCancelledByClient(int stream) const;

    std::vector<google::firestore::v1::ListenRequest> requests(int stream) const;
    bool waitForRequests(int stream, int count, int timeoutMs = 10000);
    // The first value of a metadata key, or nothing.
    std::optional<std::string> metadata(int stream, const std::string& key) const;

    void send(int stream, const google::firestore::v1::ListenResponse& response);
    void send(int stream, const std::vector<google::firestore::v1::ListenResponse>& responses);
    // One message of these bytes as they stand, whether or not they parse as a response.
    void sendRaw(int stream, const QByteArray& bytes);
    // Ends the stream with `status` once what was sent before has gone out.
    void finish(int stream, const grpc::Status& status);

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<grpc::Service> m_service;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
};

} // namespace testsupport
