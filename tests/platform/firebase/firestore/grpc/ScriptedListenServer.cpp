/*
 * Implements the scripted Listen server. Service answers each incoming Listen call by creating a
 * ScriptedStream, a raw-byte callback reactor, and registering it with a fresh Record in the
 * shared State. The stream fills its Record with the client's metadata and requests. It sends what
 * the test pushes through a ServerWriteQueue, with one write in flight at a time. The test-facing
 * methods look up streams and records by index under State's mutex. Records stay for the server
 * object's lifetime, but stop() drops the stream objects after clearing every Record's stream
 * pointer.
 */
#include "ScriptedListenServer.h"
#include "ServerWriteQueue.h"

#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/server_callback.h>

#include <QtTest/QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

namespace v1 = google::firestore::v1;

namespace {
class ScriptedStream;
}

// Shared by the server object, the service and every stream, so records outlive a stopped server.
// The one mutex guards the record list, the stream list and every Record's fields.
struct ScriptedListenServer::State {
    struct Record {
        std::multimap<std::string, std::string> metadata;
        std::vector<v1::ListenRequest> requests;
        bool closed = false;
        bool cancelledByClient = false;
        ScriptedStream* stream = nullptr; // while the server that took it runs
    };

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Record>> records;
    std::vector<std::unique_ptr<ScriptedStream>> streams; // of the running server

    // Returns null for an index out of range. The returned shared_ptr keeps the record alive after
    // the lock is released, so callers lock again to read its fields.
    std::shared_ptr<Record> record(int index) const
    {
        std::lock_guard lock(mutex);
        return index >= 0 && index < static_cast<int>(records.size()) ? records[static_cast<std::size_t>(index)]
                                                                      : nullptr;
    }
    // The server's side of stream `index` while the server that took it runs.
    ScriptedStream* stream(int index) const
    {
        // record() takes the mutex itself, which is why it is called before locking here. The
        // mutex is not recursive, so locking first would deadlock.
        auto found = record(index);
        std::lock_guard lock(mutex);
        return found ? found->stream : nullptr;
    }
};

namespace {

using Record = ScriptedListenServer::State::Record;

// The raw method speaks ByteBuffers, so each response is encoded with gRPC's protobuf traits
// before it is queued.
grpc::ByteBuffer serialized(const v1::ListenResponse& response)
{
    grpc::ByteBuffer buffer;
    bool ownsBuffer = false;
    grpc::SerializationTraits<v1::ListenResponse>::Serialize(response, &buffer, &ownsBuffer);
    return buffer;
}

// One Listen call on the server side, in raw bytes, so that a test can also send what is no
// message at all. Writes go out one at a time from a queue; the end waits for the queue. Start*
// calls are made outside the lock, since gRPC may run the reaction at once.
class ScriptedStream final : public grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
public:
    // The record is not yet in State::records, so no other thread can see it and its metadata is
    // filled without the lock. Keys and values arrive as length-delimited views, hence the copies
    // by data and size.
    ScriptedStream(grpc::CallbackServerContext* context, std::shared_ptr<ScriptedListenServer::State> state,
                   std::shared_ptr<Record> record)
        : m_state(std::move(state)), m_record(std::move(record))
    {
        for (const auto& [key, value] : context->client_metadata())
            m_record->metadata.emplace(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
        // Arms the first read. Each OnReadDone arms the next, so only one read is outstanding at a
        // time.
        StartRead(&m_request);
    }

    // Queues all of `messages` at once, so that a burst goes out back to back.
    void send(std::vector<grpc::ByteBuffer> messages)
    {
        std::unique_lock lock(m_mutex);
        // Only a push into an idle queue returns Write, because later pushes find a write in
        // flight and return None. Keeping the last step that is not None therefore leaves one
        // StartWrite for the whole burst, and OnWriteDone drives the rest.
        auto step = ServerWriteQueue<grpc::ByteBuffer>::Step::None;
        for (grpc::ByteBuffer& message : messages)
            if (auto next = m_writes.push(std::move(message)); next != ServerWriteQueue<grpc::ByteBuffer>::Step::None)
                step = next;
        act(step, lock);
    }

    void finish(const grpc::Status& status)
    {
        std::unique_lock lock(m_mutex);
        act(m_writes.finish(status), lock);
    }

    void OnReadDone(bool ok) override
    {
        // A failed read means the client half-closed or the call ended, so no further read is
        // armed.
        if (!ok)
            return;
        v1::ListenRequest request;
        grpc::SerializationTraits<v1::ListenRequest>::Deserialize(&m_request, &request);
        {
            std::lock_guard lock(m_state->mutex);
            m_record->requests.push_back(std::move(request));
        }
        StartRead(&m_request);
    }

    void OnWriteDone(bool ok) override
    {
        std::unique_lock lock(m_mutex);
        act(m_writes.writeDone(ok), lock);
    }

    // The queue's finish step ends the call after any write in flight. If the test already called
    // finish, the queue returns None, so Finish is never called twice.
    void OnCancel() override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_record->cancelledByClient = true;
        }
        finish(grpc::Status::CANCELLED);
    }

    // Only sets the flag that waitForClosed polls. The stream object itself stays in
    // State::streams until stop().
    void OnDone() override
    {
        std::lock_guard lock(m_state->mutex);
        m_record->closed = true;
    }

private:
    std::shared_ptr<ScriptedListenServer::State> m_state;
    std::shared_ptr<Record> m_record;
    grpc::ByteBuffer m_request;

    // Does what the write queue says, outside the lock.
    void act(ServerWriteQueue<grpc::ByteBuffer>::Step step, std::unique_lock<std::mutex>& lock)
    {
        m_writes.carryOut(step, *this, lock);
    }

    // Guards only the write queue, separately from State's mutex, so sends on one stream don't
    // wait on the bookkeeping of others.
    std::mutex m_mutex;
    ServerWriteQueue<grpc::ByteBuffer> m_writes;
};

class Service final : public v1::Firestore::WithRawCallbackMethod_Listen<v1::Firestore::Service> {
public:
    explicit Service(std::shared_ptr<ScriptedListenServer::State> state) : m_state(std::move(state)) {}

    // gRPC drives the returned reactor, while ownership stays in State::streams. Records are
    // appended and never cleared, so stream indices keep counting across restarts.
    grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>* Listen(grpc::CallbackServerContext* context) override
    {
        auto record = std::make_shared<Record>();
        auto stream = std::make_unique<ScriptedStream>(context, m_state, record);
        ScriptedStream* raw = stream.get();
        std::lock_guard lock(m_state->mutex);
        record->stream = raw;
        m_state->records.push_back(record);
        m_state->streams.push_back(std::move(stream));
        return raw;
    }

private:
    std::shared_ptr<ScriptedListenServer::State> m_state;
};

} // namespace

ScriptedListenServer::ScriptedListenServer() : m_state(std::make_shared<State>()) {}

ScriptedListenServer::~ScriptedListenServer()
{
    stop();
}

bool ScriptedListenServer::start(std::optional<TlsIdentity> tls)
{
    // A server that is already running is left as it is and counts as started.
    if (m_server)
        return true;
    std::shared_ptr<grpc::ServerCredentials> credentials;
    if (tls) {
        grpc::SslServerCredentialsOptions options;
        options.pem_key_cert_pairs.push_back({tls->privateKey.toStdString(), tls->certificateChain.toStdString()});
        credentials = grpc::SslServerCredentials(options);
    } else {
        credentials = grpc::InsecureServerCredentials();
    }
    m_service = std::make_unique<Service>(m_state);
    grpc::ServerBuilder builder;
    // A restarted server takes its old port back; no other process may share it meanwhile.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    // Tests ping much more often than real clients do.
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 0);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0);
    int selected = 0;
    builder.AddListeningPort("127.0.0.1:" + std::to_string(m_port), credentials, &selected);
    builder.RegisterService(m_service.get());
    m_server = builder.BuildAndStart();
    // A selected value of 0 means no port could be bound.
    if (!m_server || selected == 0) {
        m_server.reset();
        return false;
    }
    m_port = selected;
    return true;
}

void ScriptedListenServer::stop()
{
    if (!m_server)
        return;
    // Calls still open when the 100 ms deadline passes are cancelled. Wait then blocks until the
    // server has fully shut down.
    m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(100));
    m_server->Wait();
    m_server.reset();
    // The streams are moved out under the lock and destroyed when done leaves scope, after the
    // lock is released. Clearing the record pointers first makes later send and finish calls find
    // no stream.
    std::vector<std::unique_ptr<ScriptedStream>> done;
    {
        std::lock_guard lock(m_state->mutex);
        for (const auto& record : m_state->records)
            record->stream = nullptr;
        done.swap(m_state->streams);
    }
    // The service goes only after the server that used it is gone.
    m_service.reset();
}

QString ScriptedListenServer::address() const
{
    // Before the first start this gives port 0.
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

int ScriptedListenServer::streamCount() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->records.size());
}

bool ScriptedListenServer::waitForStreams(int count, int timeoutMs)
{
    // qWaitFor runs the event loop between polls, so the client under test keeps working.
    return QTest::qWaitFor([&] { return streamCount() >= count; }, timeoutMs);
}

bool ScriptedListenServer::waitForClosed(int stream, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            auto record = m_state->record(stream);
            std::lock_guard lock(m_state->mutex);
            return record && record->closed;
        },
        timeoutMs);
}

bool ScriptedListenServer::wasCancelledByClient(int stream) const
{
    auto record = m_state->record(stream);
    std::lock_guard lock(m_state->mutex);
    return record && record->cancelledByClient;
}

std::vector<v1::ListenRequest> ScriptedListenServer::requests(int stream) const
{
    auto record = m_state->record(stream);
    std::lock_guard lock(m_state->mutex);
    // The vector is returned as a copy, so callers read it without holding the lock.
    return record ? record->requests : std::vector<v1::ListenRequest>{};
}

bool ScriptedListenServer::waitForRequests(int stream, int count, int timeoutMs)
{
    // Each poll copies the stream's whole request list.
    return QTest::qWaitFor([&] { return static_cast<int>(requests(stream).size()) >= count; }, timeoutMs);
}

std::optional<std::string> ScriptedListenServer::metadata(int stream, const std::string& key) const
{
    auto record = m_state->record(stream);
    std::lock_guard lock(m_state->mutex);
    if (!record)
        return std::nullopt;
    auto it = record->metadata.find(key);
    return it == record->metadata.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void ScriptedListenServer::send(int stream, const v1::ListenResponse& response)
{
    send(stream, std::vector<v1::ListenResponse>{response});
}

void ScriptedListenServer::send(int stream, const std::vector<v1::ListenResponse>& responses)
{
    // The stream object lives until stop(), which only the test's own thread calls.
    ScriptedStream* target = m_state->stream(stream);
    // An unknown index, or a stream whose server has stopped, makes this a silent no-op.
    if (!target)
        return;
    std::vector<grpc::ByteBuffer> messages;
    messages.reserve(responses.size());
    for (const v1::ListenResponse& response : responses)
        messages.push_back(serialized(response));
    target->send(std::move(messages));
}

void ScriptedListenServer::sendRaw(int stream, const QByteArray& bytes)
{
    if (ScriptedStream* target = m_state->stream(stream)) {
        // The slice copies the bytes, so the QByteArray need not outlive the send.
        grpc::Slice slice(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::vector<grpc::ByteBuffer> message;
        message.emplace_back(&slice, 1);
        target->send(std::move(message));
    }
}

void ScriptedListenServer::finish(int stream, const grpc::Status& status)
{
    // As with send, an unknown or stopped stream is ignored.
    if (ScriptedStream* target = m_state->stream(stream))
        target->finish(status);
}

} // namespace testsupport
