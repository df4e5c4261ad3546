#pragma once

#include "firebase/firestore/FirestoreError.h"
#include "firebase/firestore/QueryDefinition.h"
#include "firebase/firestore/QuerySnapshot.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace firebase::firestore {

// Called with the whole current result of a query, or with an error. The backend calls it on
// the main thread, one call at a time.
using SnapshotCallback = std::function<void(std::optional<QuerySnapshot>, std::optional<FirestoreError>)>;

// Where listeners get their documents from: the network (the watch protocol over gRPC) or an
// in-memory database for tests. Used on the main thread only.
class Backend {
public:
    using ListenerId = std::uint64_t;

    virtual ~Backend() = default;

    // Starts a listener for `query`. The first call of `callback` comes when the result is
    // first known, later ones after every change of it.
    virtual ListenerId listen(const QueryDefinition& query, SnapshotCallback callback) = 0;
    // Ends the listener at once: its callback is not called again.
    virtual void stopListening(ListenerId id) = 0;
};

} // namespace firebase::firestore
