#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace firebase::firestore {

// Hands work from gRPC's threads to the main thread: each posted function runs there, in the
// order posted, through the event loop of a context object that lives on the main thread. Work
// goes over in batches: the poster posts what it has and then hands over, which wakes the main
// thread once for all of it; one wake-up runs whatever has been posted until it runs. A long
// burst is handed over every kEnough functions, so that the main thread starts on it early.
// Once closed, posted functions are dropped; a wake-up still queued dies with the context. Made
// with make_shared.
class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
public:
    explicit MainThreadQueue(QObject* context) : m_context(context) {}

    // Safe from any thread. The function waits for the next handOver() (or the kEnough-th post).
    void post(std::function<void()> work);
    // Wakes the main thread for what has been posted, unless a wake-up is on its way already or
    // nothing waits. Safe from any thread.
    void handOver();
    // Main thread, before the context goes away.
    void close();

private:
    static constexpr std::size_t kEnough = 64;
    // With the lock held: one wake-up for all that is posted, unless one is on its way.
    void wakeUp();
    void runPosted();

    std::mutex m_mutex;
    QObject* m_context;
    std::vector<std::function<void()>> m_posted;
    bool m_wakeUpPending = false;
};

} // namespace firebase::firestore
