/*
 * Implements gRPC's experimental EventEngine with timers and tasks only. One alarm thread moves
 * due alarms onto a task queue, and worker threads run that queue; a new worker starts whenever
 * every existing worker is busy. Connect, listeners and DNS are reported as unimplemented. The
 * threads share State through shared_ptr, so it outlives the engine when the destructor detaches
 * the thread it runs on.
 */
#include "firebase/firestore/grpc/QuietEventEngine.h"

#include "firebase/firestore/grpc/ThreadName.h"

#include <grpcpp/version_info.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace firebase::firestore {

namespace ee = grpc_event_engine::experimental;

struct QuietEventEngine::State : std::enable_shared_from_this<State> {
    using Clock = std::chrono::steady_clock;
    using AlarmKey = std::pair<Clock::time_point, std::uint64_t>;

    std::mutex mutex;
    std::condition_variable alarmsChanged;
    std::condition_variable tasksWaiting;
    // The id breaks ties, so alarms due at the same time stay distinct and run in the order they
    // were made.
    std::map<AlarmKey, absl::AnyInvocable<void()>> alarms;         // by due time, then id
    // Lets Cancel rebuild an alarm's map key from the id alone; the id is removed once the alarm
    // is due or cancelled.
    std::unordered_map<std::uint64_t, Clock::time_point> alarmDue; // by id, until due
    std::deque<absl::AnyInvocable<void()>> tasks;
    std::uint64_t nextAlarm = 1;
    int idleWorkers = 0;
    bool stopping = false;
    std::vector<std::thread> threads;

    // With the lock held.
    void enqueue(absl::AnyInvocable<void()> task)
    {
        if (stopping)
            return;
        tasks.push_back(std::move(task));
        // For example, with two idle workers and one queued task, one worker is woken; with no
        // idle worker, the task gets a new thread. Workers leave their loop only when stopping is
        // set, so the pool stays at its largest size.
        if (idleWorkers >= static_cast<int>(tasks.size())) {
            tasksWaiting.notify_one();
            return;
        }
        // Every worker is busy (a task may block): one more.
        threads.emplace_back([self = shared_from_this()] { self->runTasks(); });
    }

    void runAlarms();
    void runTasks();
};

namespace {
// The state of the engine whose thread this is, on its threads.
thread_local const void* t_engineState = nullptr;
} // namespace

void QuietEventEngine::State::runAlarms()
{
    nameThisThread("grpc_alarms");
    t_engineState = this;
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (alarms.empty()) {
            alarmsChanged.wait(lock);
            continue;
        }
        const auto next = alarms.begin();
        if (next->first.first > Clock::now()) {
            // A wake-up for an earlier new alarm, or a spurious one, loops back to check the front
            // again.
            alarmsChanged.wait_until(lock, next->first.first);
            continue;
        }
        // Due: it runs on a worker, so that a long one holds up no other alarm.
        alarmDue.erase(next->first.second);
        absl::AnyInvocable<void()> task = std::move(next->second);
        alarms.erase(next);
        enqueue(std::move(task));
    }
}

void QuietEventEngine::State::runTasks()
{
    nameThisThread("grpc_tasks");
    t_engineState = this;
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (tasks.empty()) {
            ++idleWorkers;
            tasksWaiting.wait(lock);
            --idleWorkers;
            continue;
        }
        absl::AnyInvocable<void()> task = std::move(tasks.front());
        tasks.pop_front();
        // The lock is dropped while the task runs, because a task that calls Run or RunAfter takes
        // the same mutex.
        lock.unlock();
        task();
        task = nullptr; // what it holds goes before the next task
        lock.lock();
    }
}

QuietEventEngine::QuietEventEngine() : m_state(std::make_shared<State>())
{
    // threads is touched only under the lock, because enqueue appends to it from other threads.
    std::lock_guard lock(m_state->mutex);
    m_state->threads.emplace_back([state = m_state] { state->runAlarms(); });
}

QuietEventEngine::~QuietEventEngine()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        threads.swap(m_state->threads);
    }
    m_state->alarmsChanged.notify_all();
    // Idle workers and the alarm thread wake, see stopping and return; a task that is already
    // running finishes first.
    m_state->tasksWaiting.notify_all();
    // gRPC may let go of the engine on one of its threads: that one ends by itself.
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    // What never ran goes outside the lock: what it holds may call back.
    std::map<State::AlarmKey, absl::AnyInvocable<void()>> alarms;
    std::deque<absl::AnyInvocable<void()>> tasks;
    // Declared after the containers, so this lock is released before they destroy what never ran.
    std::lock_guard lock(m_state->mutex);
    alarms.swap(m_state->alarms);
    m_state->alarmDue.clear();
    tasks.swap(m_state->tasks);
}

bool QuietEventEngine::install()
{
    // The engine's interface is experimental and changes between gRPC's releases.
#if GRPC_CPP_VERSION_MAJOR == 1 && GRPC_CPP_VERSION_MINOR == 51
    static const bool installed = [] {
        // The static initializer runs once, so each later call, one per backend, only returns the
        // stored result.
        ee::SetEventEngineFactory([] { return std::make_unique<QuietEventEngine>(); });
        return true;
    }();
    return installed;
#else
    // With any other version, gRPC keeps its default engine.
    return false;
#endif
}

absl::StatusOr<std::unique_ptr<ee::EventEngine::Listener>>
QuietEventEngine::CreateListener(Listener::AcceptCallback, absl::AnyInvocable<void(absl::Status)>,
                                 const ee::EndpointConfig&, std::unique_ptr<ee::MemoryAllocatorFactory>)
{
    return absl::UnimplementedError("This event engine has no networking of its own.");
}

ee::EventEngine::ConnectionHandle QuietEventEngine::Connect(OnConnectCallback onConnect, const ResolvedAddress&,
                                                            const ee::EndpointConfig&, ee::MemoryAllocator, Duration)
{
    // The failure is reported through the task queue, not from inside Connect.
    Run([onConnect = std::move(onConnect)]() mutable {
        onConnect(absl::UnimplementedError("This event engine has no networking of its own."));
    });
    return {{0, 0}};
}

bool QuietEventEngine::CancelConnect(ConnectionHandle)
{
    // No connection is in progress, so there is nothing to stop; the queued failure callback still
    // runs.
    return false;
}

bool QuietEventEngine::IsWorkerThread()
{
    // Each engine's threads point at their own State, so a thread of another engine gets false.
    return t_engineState == m_state.get();
}

std::unique_ptr<ee::EventEngine::DNSResolver> QuietEventEngine::GetDNSResolver(const DNSResolver::ResolverOptions&)
{
    return nullptr;
}

void QuietEventEngine::Run(Closure* closure)
{
    // Only the pointer is captured; the closure is not owned here.
    Run([closure] { closure->Run(); });
}

void QuietEventEngine::Run(absl::AnyInvocable<void()> closure)
{
    std::lock_guard lock(m_state->mutex);
    m_state->enqueue(std::move(closure));
}

ee::EventEngine::TaskHandle QuietEventEngine::RunAfter(Duration when, Closure* closure)
{
    return RunAfter(when, [closure] { closure->Run(); });
}

ee::EventEngine::TaskHandle QuietEventEngine::RunAfter(Duration when, absl::AnyInvocable<void()> closure)
{
    using Clock = State::Clock;
    // A zero or negative duration gives a due time already past, so the alarm moves to the task
    // queue on the alarm thread's next pass.
    const Clock::time_point due = Clock::now() + std::chrono::duration_cast<Clock::duration>(when);
    std::unique_lock lock(m_state->mutex);
    const std::uint64_t id = m_state->nextAlarm++;
    const State::AlarmKey key(due, id);
    // Only an alarm ahead of the current front needs a wake-up; otherwise the alarm thread is
    // already waiting for an earlier time.
    const bool earliest = m_state->alarms.empty() || key < m_state->alarms.begin()->first;
    m_state->alarms.emplace(key, std::move(closure));
    m_state->alarmDue.emplace(id, due);
    lock.unlock();
    if (earliest)
        m_state->alarmsChanged.notify_one();
    return {{static_cast<intptr_t>(id), 0}};
}

bool QuietEventEngine::Cancel(TaskHandle handle)
{
    absl::AnyInvocable<void()> cancelled; // destroyed after the lock
    std::lock_guard lock(m_state->mutex);
    const auto id = static_cast<std::uint64_t>(handle.keys[0]);
    const auto due = m_state->alarmDue.find(id);
    if (due == m_state->alarmDue.end())
        return false; // due already, run, or never made
    // alarmDue and alarms change together under the lock, so an id still in alarmDue has its entry
    // in alarms.
    const auto alarm = m_state->alarms.find(State::AlarmKey(due->second, id));
    cancelled = std::move(alarm->second);
    m_state->alarms.erase(alarm);
    m_state->alarmDue.erase(due);
    return true;
}

} // namespace firebase::firestore
