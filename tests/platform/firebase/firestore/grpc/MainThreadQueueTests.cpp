/*
 * Checks MainThreadQueue from the outside. Closures posted from another thread must run in posting
 * order on the context object's thread. A burst followed by handOver() must cost the context a
 * single queued call, and close() must drop what was posted both before and after it.
 * WakeUpCounter stands in for the main thread's wake-ups by counting the queued calls the context
 * receives.
 */
#include "firebase/firestore/grpc/MainThreadQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace firebase::firestore;

namespace {

// Counts the queued calls that reach a context object: each one is a wake-up of the main thread.
class WakeUpCounter : public QObject {
public:
    int wakeUps = 0;

protected:
    bool event(QEvent* event) override
    {
        // Queued invocations reach the object as MetaCall events, and every other event passes
        // through uncounted.
        if (event->type() == QEvent::MetaCall)
            ++wakeUps;
        return QObject::event(event);
    }
};

TEST(MainThreadQueueTest, ABurstFromAnotherThreadRunsInOrderOnTheMainThreadAfterOneWakeUp)
{
    WakeUpCounter context;
    auto queue = std::make_shared<MainThreadQueue>(&context);
    std::vector<int> ran;
    std::vector<bool> onMainThread;
    std::thread reader([&] {
        for (int i = 0; i < 500; ++i)
            queue->post([&, i] {
                ran.push_back(i);
                onMainThread.push_back(QThread::currentThread() == context.thread());
            });
        queue->handOver();
        queue->handOver(); // nothing new: no second wake-up
    });
    // After the join, every post and both hand-overs are done, so from here on only the main
    // thread touches the vectors.
    reader.join();

    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 500; }, 5000));
    EXPECT_EQ(context.wakeUps, 1);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(std::count(onMainThread.begin(), onMainThread.end(), false), 0);
}

TEST(MainThreadQueueTest, NothingRunsOnceClosed)
{
    WakeUpCounter context;
    auto queue = std::make_shared<MainThreadQueue>(&context);
    int ran = 0;
    queue->post([&] { ++ran; });
    queue->close();
    queue->post([&] { ++ran; });
    queue->handOver();
    // Runs pending events once, so any queued call that slipped through would have run and been
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(context.wakeUps, 0);
}

} // namespace
