#pragma once

#include "firebase/firestore/Backend.h"
#include "firebase/firestore/grpc/GrpcBackendOptions.h"

#include <memory>

namespace firebase::firestore {

// Listeners over the network: each listener has its own Listen stream to the database (or its
// emulator) on one shared channel, whose calls all complete on one thread of the backend's own.
// Callbacks come on the main thread, through its event loop. Destroying the backend ends every
// stream and waits for gRPC to let go of them.
class GrpcBackend : public Backend {
public:
    explicit GrpcBackend(GrpcBackendOptions options);
    // The production database of `projectId`, or the emulator FIRESTORE_EMULATOR_HOST names.
    GrpcBackend(const QString& projectId, TokenProvider tokenProvider);
    ~GrpcBackend() override;

    ListenerId listen(const QueryDefinition& query, SnapshotCallback callback) override;
    void stopListening(ListenerId id) override;

    GrpcBackend(const GrpcBackend&) = delete;
    GrpcBackend& operator=(const GrpcBackend&) = delete;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace firebase::firestore
