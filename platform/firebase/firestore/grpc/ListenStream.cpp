#include "firebase/firestore/grpc/ListenStream.h"

#include "foundation/MainThread.h"

#include <grpcpp/client_context.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/support/byte_buffer.h>

#include <google/protobuf/arena.h>

#include <mutex>
#include <vector>

namespace firebase::firestore {

namespace v1 = google::firestore::v1;

namespace {
class Call;
constexpr const char* kListenMethod = "/google.firestore.v1.Firestore/Listen";
// A long burst goes over to the main thread every this many messages, so that it starts early.
constexpr std::size_t kLongBurst = 64;
} // namespace

// What the main-thread handle and the gRPC side share. `handlers` and `cancelled` belong to the
// main thread; `call` is guarded by `mutex` and cleared when gRPC is done with the call.
struct ListenStream::Shared {
    Handlers handlers;
    bool cancelled = false;
    std::mutex mutex;
    Call* call = nullptr;
};

namespace {

// Messages read in one burst, parsed into one arena on the queue's thread; read on the main
// thread, where the batch then goes at once: a few blocks of memory rather than every part of
// every message one by one, each freed away from the thread that made it.
struct Batch {
    google::protobuf::Arena arena;
    std::vector<const v1::ListenResponse*> responses;
};

// The gRPC side of one call, on the completion queue: start, write the one request, then read
// until the stream ends, then collect the status. What it reads goes to the main thread a burst
// at a time. It deletes itself once every operation it started has come back.
class Call final : public CompletionQueueThread::Held {
public:
    Call(std::shared_ptr<ListenStream::Shared> shared, const ListenStream::Channel& channel,
         const v1::ListenRequest& request, const ListenStream::Metadata& metadata)
        : m_shared(std::move(shared)), m_completions(channel.completions), m_mainThread(channel.mainThread),
          m_active(channel.active)
    {
        m_active->acquire();
        for (const auto& [key, value] : metadata)
            m_context.AddMetadata(key, value);
        bool ownsBuffer = false;
        grpc::SerializationTraits<v1::ListenRequest>::Serialize(request, &m_request, &ownsBuffer);
        m_call = channel.stub->PrepareCall(&m_context, kListenMethod, channel.completions->queue());
    }

    // Main thread, once: nothing of this call runs on the queue before it.
    void start()
    {
        ++m_pending;
        m_call->StartCall(&m_started);
    }

    // Any thread, while `Shared::mutex` is held or from the queue's thread.
    void cancel() { m_context.TryCancel(); }

private:
    // An operation in flight: which step of this call runs when it comes back.
    struct Operation final : CompletionQueueThread::Tag {
        Operation(Call* call, void (Call::*step)(bool)) : call(call), step(step) {}
        void completed(bool ok) override
        {
            --call->m_pending;
            (call->*step)(ok);
        }
        Call* call;
        void (Call::*step)(bool);
    };

    void started(bool ok)
    {
        if (!ok) {
            finish();
            return;
        }
        ++m_pending;
        m_call->Write(m_request, &m_written);
        read();
    }

    void written(bool) { deleteIfDone(); }

    void read()
    {
        ++m_pending;
        m_call->Read(&m_incoming, &m_readDone);
    }

    void readDone(bool ok)
    {
        if (!ok) {
            finish(); // the stream is ending; its status tells why
            return;
        }
        if (!m_batch) {
            m_batch = std::make_shared<Batch>();
            m_completions->holdUntilBurstOver(this);
        }
        auto* response = google::protobuf::Arena::CreateMessage<v1::ListenResponse>(&m_batch->arena);
        // Parsed here, with protobuf's limits (nesting depth included); a message that breaks
        // them is no message of the protocol, and nothing after it can be trusted.
        if (!grpc::SerializationTraits<v1::ListenResponse>::Deserialize(&m_incoming, response).ok()) {
            m_unreadable = true;
            m_context.TryCancel();
            finish();
            return;
        }
        m_batch->responses.push_back(response);
        if (m_batch->responses.size() >= kLongBurst) {
            handOverBatch();
            m_mainThread->handOver();
        }
        read();
    }

    void burstOver() override { handOverBatch(); }

    // Posts what was read since the last batch; the main thread stops at a cancel in between.
    void handOverBatch()
    {
        if (!m_batch)
            return;
        m_mainThread->post([shared = m_shared, batch = std::move(m_batch)] {
            foundation::assertMainThread();
            for (const v1::ListenResponse* response : batch->responses) {
                if (shared->cancelled)
                    return;
                shared->handlers.onResponse(*response);
            }
        });
        m_batch.reset();
    }

    void finish()
    {
        ++m_pending;
        m_call->Finish(&m_status, &m_finished);
    }

    void finished(bool)
    {
        // What was read before the end goes first.
        handOverBatch();
        m_completions->forget(this);
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->call = nullptr;
        }
        const grpc::Status status =
            m_unreadable ? grpc::Status(grpc::StatusCode::INTERNAL, "A message from the server could not be read.")
                         : m_status;
        m_mainThread->post([shared = m_shared, status] {
            foundation::assertMainThread();
            if (!shared->cancelled)
                shared->handlers.onClose(status);
        });
        m_done = true;
        deleteIfDone();
    }

    void deleteIfDone()
    {
        if (!m_done || m_pending > 0)
            return;
        std::shared_ptr<ActiveStreams> active = std::move(m_active);
        delete this;
        active->release();
    }

    std::shared_ptr<ListenStream::Shared> m_shared;
    CompletionQueueThread* m_completions;
    std::shared_ptr<MainThreadQueue> m_mainThread;
    std::shared_ptr<ActiveStreams> m_active;
    grpc::ClientContext m_context;
    std::unique_ptr<grpc::GenericClientAsyncReaderWriter> m_call;
    grpc::ByteBuffer m_request;
    grpc::ByteBuffer m_incoming;
    grpc::Status m_status;
    std::shared_ptr<Batch> m_batch; // read, not yet posted
    Operation m_started{this, &Call::started};
    Operation m_written{this, &Call::written};
    Operation m_readDone{this, &Call::readDone};
    Operation m_finished{this, &Call::finished};
    // Touched by the main thread only before start(), then by the queue's thread only.
    int m_pending = 0;
    bool m_done = false;
    bool m_unreadable = false;
};

} // namespace

std::unique_ptr<ListenStream> ListenStream::open(const Channel& channel, const v1::ListenRequest& request,
                                                 const Metadata& metadata, Handlers handlers)
{
    foundation::assertMainThread();
    auto shared = std::make_shared<Shared>();
    shared->handlers = std::move(handlers);
    auto* call = new Call(shared, channel, request, metadata);
    {
        std::lock_guard lock(shared->mutex);
        shared->call = call;
    }
    std::unique_ptr<ListenStream> stream(new ListenStream(shared));
    call->start();
    return stream;
}

void ListenStream::cancel()
{
    foundation::assertMainThread();
    if (!m_shared || m_shared->cancelled)
        return;
    m_shared->cancelled = true;
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->call)
        m_shared->call->cancel();
}

} // namespace firebase::firestore
