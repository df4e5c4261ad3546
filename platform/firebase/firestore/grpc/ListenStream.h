#pragma once

#include "firebase/firestore/grpc/ActiveStreams.h"
#include "firebase/firestore/grpc/CompletionQueueThread.h"
#include "firebase/firestore/grpc/MainThreadQueue.h"

#include "google/firestore/v1/listen.pb.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/status.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace firebase::firestore {

// One Listen call: sends its one request (the target) and hands every response, then the call's
// end, to the main thread. Created, used and destroyed on the main thread; the completion
// queue's thread reads, parses and posts what it read. A message that does not parse ends the
// call: it closes with INTERNAL, as a call the server broke off.
class ListenStream {
public:
    using Metadata = std::vector<std::pair<std::string, std::string>>;
    struct Handlers {
        std::function<void(const google::firestore::v1::ListenResponse&)> onResponse;
        // The call ended on its own (server, network, an unreadable message); never after cancel().
        std::function<void(const grpc::Status&)> onClose;
    };
    // What every Listen call on one channel shares; the owner keeps it all alive until `active`
    // counts no call.
    struct Channel {
        grpc::GenericStub* stub = nullptr;
        CompletionQueueThread* completions = nullptr;
        std::shared_ptr<MainThreadQueue> mainThread;
        std::shared_ptr<ActiveStreams> active;
    };

    static std::unique_ptr<ListenStream> open(const Channel& channel,
                                              const google::firestore::v1::ListenRequest& request,
                                              const Metadata& metadata, Handlers handlers);
    // Ends the call at once; no handler is called after this.
    void cancel();
    ~ListenStream() { cancel(); }

    ListenStream(const ListenStream&) = delete;
    ListenStream& operator=(const ListenStream&) = delete;

    struct Shared;

private:
    explicit ListenStream(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::shared_ptr<Shared> m_shared;
};

} // namespace firebase::firestore
