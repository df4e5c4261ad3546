#include "firebase/firestore/grpc/ListenStream.h"

#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include <mutex>

namespace firebase::firestore {

namespace v1 = google::firestore::v1;

namespace {
class Reactor;
}

// What the main-thread handle and the gRPC side share. `handlers` and `cancelled` belong to the
// main thread; `reactor` is guarded by `mutex` and cleared when gRPC is done with the call.
struct ListenStream::Shared {
    Handlers handlers;
    bool cancelled = false;
    std::mutex mutex;
    Reactor* reactor = nullptr;
};

namespace {

class Reactor final : public grpc::ClientBidiReactor<v1::ListenRequest, v1::ListenResponse> {
public:
    Reactor(std::shared_ptr<ListenStream::Shared> shared, std::shared_ptr<MainThreadQueue> queue,
            std::shared_ptr<ActiveStreams> active, v1::ListenRequest request, const ListenStream::Metadata& metadata)
        : m_shared(std::move(shared)), m_queue(std::move(queue)), m_active(std::move(active)),
          m_request(std::move(request))
    {
        m_active->acquire();
        for (const auto& [key, value] : metadata)
            m_context.AddMetadata(key, value);
    }

    void start(v1::Firestore::Stub& stub)
    {
        stub.async()->Listen(&m_context, this);
        StartWrite(&m_request);
        StartRead(&m_response);
        StartCall();
    }

    void cancel() { m_context.TryCancel(); }

    void OnReadDone(bool ok) override
    {
        if (!ok)
            return; // the call is ending; OnDone follows
        auto response = std::make_shared<v1::ListenResponse>(std::move(m_response));
        m_response.Clear();
        m_queue->post([shared = m_shared, response] {
            if (!shared->cancelled)
                shared->handlers.onResponse(*response);
        });
        StartRead(&m_response);
    }

    void OnDone(const grpc::Status& status) override
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->reactor = nullptr;
        }
        m_queue->post([shared = m_shared, status] {
            if (!shared->cancelled)
                shared->handlers.onClose(status);
        });
        std::shared_ptr<ActiveStreams> active = std::move(m_active);
        delete this;
        active->release();
    }

private:
    std::shared_ptr<ListenStream::Shared> m_shared;
    std::shared_ptr<MainThreadQueue> m_queue;
    std::shared_ptr<ActiveStreams> m_active;
    grpc::ClientContext m_context;
    v1::ListenRequest m_request;
    v1::ListenResponse m_response;
};

} // namespace

std::unique_ptr<ListenStream> ListenStream::open(v1::Firestore::Stub& stub, std::shared_ptr<MainThreadQueue> queue,
                                                 std::shared_ptr<ActiveStreams> active, v1::ListenRequest request,
                                                 const Metadata& metadata, Handlers handlers)
{
    auto shared = std::make_shared<Shared>();
    shared->handlers = std::move(handlers);
    auto* reactor = new Reactor(shared, std::move(queue), std::move(active), std::move(request), metadata);
    {
        std::lock_guard lock(shared->mutex);
        shared->reactor = reactor;
    }
    std::unique_ptr<ListenStream> stream(new ListenStream(shared));
    reactor->start(stub);
    return stream;
}

void ListenStream::cancel()
{
    if (!m_shared || m_shared->cancelled)
        return;
    m_shared->cancelled = true;
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->reactor)
        m_shared->reactor->cancel();
}

} // namespace firebase::firestore
