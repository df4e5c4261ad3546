#pragma once

#include "google/firestore/v1/listen.pb.h"

#include <grpcpp/support/byte_buffer.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

// A Listen server on 127.0.0.1 for throughput figures: it answers the first request of every
// call with the same burst of frames (responses serialized ahead of time), written back to back,
// each but the last with gRPC's buffer hint, so that the burst leaves in few writes of the
// socket. One thread of its own serves every call through gRPC's completion-queue API, so that
// nothing of the server runs on the caller's thread. Calls are numbered from 0 in the order they
// arrive; each one lasts until the client ends it.
class BurstListenServer {
public:
    using Frames = std::vector<grpc::ByteBuffer>;
    static Frames serialize(const std::vector<google::firestore::v1::ListenResponse>& responses);

    explicit BurstListenServer(Frames answer);
    // Waits for the calls that are still open to end (the client's, or cut after a short grace).
    ~BurstListenServer();

    bool start();
    QString address() const;

    // The first request of call `call`, once it has come (within `timeoutMs`), or nothing.
    std::optional<google::firestore::v1::ListenRequest> waitForRequest(int call, int timeoutMs = 10000);

    BurstListenServer(const BurstListenServer&) = delete;
    BurstListenServer& operator=(const BurstListenServer&) = delete;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace testsupport
