#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace firebase::firestore {

// Counts the streams whose gRPC side has not finished yet, so that the backend can wait for the
// last one before it lets go of the channel.
class ActiveStreams {
public:
    void acquire();
    // Called by a stream's gRPC side as the very last thing it does.
    void release();
    // True when none is left within `timeout`.
    bool waitUntilNone(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_count = 0;
};

} // namespace firebase::firestore
