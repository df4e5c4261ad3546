#pragma once

#include <grpc/event_engine/event_engine.h>

#include <memory>

namespace firebase::firestore {

// gRPC's event engine (tasks and alarms; gRPC 1.51 does its networking and name lookups without
// it), made so that its threads sleep until they have work: one alarm thread that waits for
// exactly the next alarm, and worker threads, started as needed, that wait for tasks. gRPC's own
// engine wakes its alarm thread every second whatever is due. install() makes it the engine of
// every later channel and server of the process, where the gRPC in use is the one it was built
// for; anything else keeps gRPC's own.
class QuietEventEngine final : public grpc_event_engine::experimental::EventEngine {
public:
    QuietEventEngine();
    // Stops the threads; tasks and alarms still waiting are dropped (gRPC ends its use first).
    ~QuietEventEngine() override;

    // Once per process, before the first channel; true where it took effect.
    static bool install();

    absl::StatusOr<std::unique_ptr<Listener>>
    CreateListener(Listener::AcceptCallback onAccept, absl::AnyInvocable<void(absl::Status)> onShutdown,
                   const grpc_event_engine::experimental::EndpointConfig& config,
                   std::unique_ptr<grpc_event_engine::experimental::MemoryAllocatorFactory> allocators) override;
    ConnectionHandle Connect(OnConnectCallback onConnect, const ResolvedAddress& address,
                             const grpc_event_engine::experimental::EndpointConfig& config,
                             grpc_event_engine::experimental::MemoryAllocator allocator, Duration timeout) override;
    bool CancelConnect(ConnectionHandle handle) override;
    bool IsWorkerThread() override;
    std::unique_ptr<DNSResolver> GetDNSResolver(const DNSResolver::ResolverOptions& options) override;
    void Run(Closure* closure) override;
    void Run(absl::AnyInvocable<void()> closure) override;
    TaskHandle RunAfter(Duration when, Closure* closure) override;
    TaskHandle RunAfter(Duration when, absl::AnyInvocable<void()> closure) override;
    bool Cancel(TaskHandle handle) override;

private:
    // What the threads use; each holds it, so that a thread on which gRPC lets go of the engine
    // can still finish.
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace firebase::firestore
