#pragma once

#include <QObject>

#include <functional>
#include <mutex>

namespace firebase::firestore {

// Hands work from gRPC's threads to the main thread: each posted function runs there, in the
// order posted, through the event loop of a context object that lives on the main thread. Once
// closed, posted functions are dropped; functions already queued die with the context.
class MainThreadQueue {
public:
    explicit MainThreadQueue(QObject* context) : m_context(context) {}

    // Safe from any thread.
    void post(std::function<void()> work);
    // Main thread, before the context goes away.
    void close();

private:
    std::mutex m_mutex;
    QObject* m_context;
};

} // namespace firebase::firestore
