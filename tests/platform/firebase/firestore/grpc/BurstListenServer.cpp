#include "BurstListenServer.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace testsupport {

namespace v1 = google::firestore::v1;

namespace {

constexpr const char* kListenMethod = "/google.firestore.v1.Firestore/Listen";

class ServerCall;

// What comes back from the completion queue: one step of one call.
struct Operation {
    ServerCall* call;
    void (ServerCall::*step)(bool);
};

} // namespace

struct BurstListenServer::State {
    explicit State(Frames frames) : answer(std::move(frames)) {}

    const Frames answer;
    grpc::AsyncGenericService service;
    std::unique_ptr<grpc::Server> server;
    std::unique_ptr<grpc::ServerCompletionQueue> queue;
    std::thread thread;
    int port = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<v1::ListenRequest>> requests; // by call
    int open = 0;                                           // calls taken and not yet ended
    bool stopping = false;

    void run();
};

namespace {

// One Listen call, on the server's thread alone: sends its headers, reads until the client ends
// the call, answers the first request with the burst one frame at a time, then finishes and
// deletes itself once nothing of it is pending.
class ServerCall {
public:
    explicit ServerCall(BurstListenServer::State* state) : m_state(state), m_stream(&m_context)
    {
        m_state->service.RequestCall(&m_context, &m_stream, m_state->queue.get(), m_state->queue.get(),
                                     start(&m_accepted));
    }

    // One operation came back: its step runs, then the call goes if nothing of it is left.
    void completed(void (ServerCall::*step)(bool), bool ok)
    {
        --m_pending;
        (this->*step)(ok);
        if (m_pending == 0 && (m_finishing || !m_taken))
            end();
    }

private:
    Operation* start(Operation* operation)
    {
        ++m_pending;
        return operation;
    }

    void accepted(bool ok)
    {
        if (!ok) // the server is shutting down
            return;
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->stopping)
                new ServerCall(m_state);
            m_index = m_state->requests.size();
            m_state->requests.emplace_back();
            ++m_state->open;
        }
        m_taken = true;
        if (m_context.method() != kListenMethod) {
            m_readClosed = true;
            finish(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "only Listen is served"));
            return;
        }
        // On their own, as soon as the call is taken: buffered with the first frame, the headers
        // would hold its write back until the burst's end.
        m_stream.SendInitialMetadata(start(&m_headersSent));
        m_stream.Read(&m_incoming, start(&m_read));
    }

    void headersSent(bool) { finishIfIdle(); }

    void readDone(bool ok)
    {
        if (!ok) {
            m_readClosed = true; // the client half-closed or cancelled
            finishIfIdle();
            return;
        }
        v1::ListenRequest request;
        const bool parsed = grpc::SerializationTraits<v1::ListenRequest>::Deserialize(&m_incoming, &request).ok();
        if (parsed && !m_answering) {
            {
                std::lock_guard lock(m_state->mutex);
                m_state->requests[m_index] = std::move(request);
            }
            m_state->changed.notify_all();
            m_answering = true;
            writeNext();
        }
        m_stream.Read(&m_incoming, start(&m_read));
    }

    void writeNext()
    {
        const BurstListenServer::Frames& answer = m_state->answer;
        if (m_readClosed || m_next == answer.size()) {
            finishIfIdle();
            return;
        }
        grpc::WriteOptions options;
        if (m_next + 1 < answer.size())
            options.set_buffer_hint();
        m_writing = true;
        m_stream.Write(answer[m_next++], options, start(&m_written));
    }

    void written(bool ok)
    {
        m_writing = false;
        if (!ok)
            m_next = m_state->answer.size();
        writeNext();
    }

    // Once the client has ended its side and nothing is being sent, the call is finished.
    void finishIfIdle()
    {
        if (m_readClosed && !m_writing && !m_finishing && m_pending == 0)
            finish(grpc::Status::OK);
    }

    void finish(const grpc::Status& status)
    {
        m_finishing = true;
        m_stream.Finish(status, start(&m_finished));
    }

    void finished(bool) {}

    // Nothing of the call is pending and it has finished (or was never taken).
    void end()
    {
        if (m_taken) {
            std::lock_guard lock(m_state->mutex);
            --m_state->open;
        }
        m_state->changed.notify_all();
        delete this;
    }

    BurstListenServer::State* m_state;
    grpc::GenericServerContext m_context;
    grpc::GenericServerAsyncReaderWriter m_stream;
    grpc::ByteBuffer m_incoming;
    std::size_t m_index = 0;
    std::size_t m_next = 0; // the next frame of the answer
    int m_pending = 0;      // operations not yet back
    bool m_taken = false;
    bool m_answering = false;
    bool m_readClosed = false;
    bool m_writing = false;
    bool m_finishing = false;

    Operation m_accepted{this, &ServerCall::accepted};
    Operation m_headersSent{this, &ServerCall::headersSent};
    Operation m_read{this, &ServerCall::readDone};
    Operation m_written{this, &ServerCall::written};
    Operation m_finished{this, &ServerCall::finished};
};

} // namespace

void BurstListenServer::State::run()
{
    pthread_setname_np(pthread_self(), "burst_server");
    void* tag = nullptr;
    bool ok = false;
    while (queue->Next(&tag, &ok)) {
        auto* operation = static_cast<Operation*>(tag);
        operation->call->completed(operation->step, ok);
    }
}

BurstListenServer::Frames BurstListenServer::serialize(const std::vector<v1::ListenResponse>& responses)
{
    Frames frames;
    frames.reserve(responses.size());
    for (const v1::ListenResponse& response : responses) {
        grpc::ByteBuffer buffer;
        bool ownsBuffer = false;
        grpc::SerializationTraits<v1::ListenResponse>::Serialize(response, &buffer, &ownsBuffer);
        frames.push_back(std::move(buffer));
    }
    return frames;
}

BurstListenServer::BurstListenServer(Frames answer) : m_state(std::make_unique<State>(std::move(answer))) {}

BurstListenServer::~BurstListenServer()
{
    if (!m_state->server)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(100));
    {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_state->open == 0; });
    }
    m_state->queue->Shutdown();
    m_state->thread.join();
}

bool BurstListenServer::start()
{
    grpc::ServerBuilder builder;
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_state->port);
    builder.RegisterAsyncGenericService(&m_state->service);
    m_state->queue = builder.AddCompletionQueue();
    m_state->server = builder.BuildAndStart();
    if (!m_state->server || m_state->port == 0)
        return false;
    new ServerCall(m_state.get());
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
    return true;
}

QString BurstListenServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_state->port);
}

std::optional<v1::ListenRequest> BurstListenServer::waitForRequest(int call, int timeoutMs)
{
    const auto index = static_cast<std::size_t>(call);
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return index < m_state->requests.size() && m_state->requests[index].has_value(); });
    return index < m_state->requests.size() ? m_state->requests[index] : std::nullopt;
}

} // namespace testsupport
