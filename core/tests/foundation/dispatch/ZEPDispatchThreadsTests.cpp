#include "support/EventLoopWait.h"

#include "foundation/dispatch/ZEPDispatchAfterDelay.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/dispatch/ZEPMainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A flag another thread raises; waiting is bounded only so that a broken
// queue fails the test instead of hanging it.
class Signal
{
public:
    void raise()
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// ---- main queue ----

TEST(ZEPMainQueueTest, AsyncFromAWorkerRunsOnTheMainThreadInOrder)
{
    std::vector<int> order;
    std::vector<bool> onMain;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            ZEPMainQueue::async([&, i] {
                order.push_back(i);
                onMain.push_back(ZEPMainQueue::isMainThread());
            });
    });
    worker.join();
    ASSERT_TRUE(spinMainLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

// The main thread runs a worker's block without waking up for it (here
// it sends the posted events itself; in a program, it is already awake
// for other work), so only the hand-off itself orders what the worker
// wrote (the block and its captures) before the main thread reads it: a
// hand-off ThreadSanitizer cannot see is a reported race. The threads meet
// through a relaxed flag, which orders nothing.
TEST(ZEPMainQueueTest, ABlockFromAWorkerIsHandedOverWithoutAWakeUp)
{
    std::atomic<bool> posted = false;
    QStringList received;
    std::thread worker([&] {
        const QStringList words{QStringLiteral("written"), QStringLiteral("on the worker")};
        ZEPMainQueue::async([&received, words] { received = words; });
        posted.store(true, std::memory_order_relaxed);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!posted.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    worker.join();
    EXPECT_EQ(received.join(QLatin1Char(' ')), QStringLiteral("written on the worker"));
}

TEST(ZEPMainQueueTest, AsyncNeverRunsInsideTheCall)
{
    bool ran = false;
    ZEPMainQueue::async([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(spinMainLoopUntil([&] { return ran; }));
}

TEST(ZEPMainQueueTest, AsyncAfterFromAWorkerRunsOnTheMainThread)
{
    bool ran = false, onMain = false;
    std::thread worker([&] {
        ZEPMainQueue::asyncAfter(0.01, [&] {
            onMain = ZEPMainQueue::isMainThread();
            ran = true;
        });
    });
    worker.join();
    ASSERT_TRUE(spinMainLoopUntil([&] { return ran; }));
    EXPECT_TRUE(onMain);
}

TEST(ZEPMainQueueTest, IsMainThreadOnlyOnTheMainThread)
{
    EXPECT_TRUE(ZEPMainQueue::isMainThread());
    bool onWorker = true;
    std::thread([&] { onWorker = ZEPMainQueue::isMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

// ---- serial queues ----

TEST(ZEPDispatchQueueTest, RunsBlocksInOrderOnItsOwnNamedThread)
{
    ZEPDispatchQueue queue(QStringLiteral("test.serial"));
    EXPECT_EQ(queue.name(), QStringLiteral("test.serial"));
    std::vector<int> order;
    std::thread::id ranOn;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            order.push_back(i);
            ranOn = std::this_thread::get_id();
        });
    queue.asyncAfter(0, [&] { order.push_back(100); });
    queue.sync([] {}); // a barrier: everything handed in before has run

    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(queue.isCurrent());

    char name[16] = {};
    queue.sync([&] { pthread_getname_np(pthread_self(), name, sizeof name); });
    EXPECT_STREQ(name, "test.serial");
}

TEST(ZEPDispatchQueueTest, SyncFromTheQueueItselfRunsInline)
{
    ZEPDispatchQueue queue(QStringLiteral("test.reentrant"));
    QStringList steps;
    queue.sync([&] {
        steps << QStringLiteral("outer");
        queue.sync([&] { steps << QStringLiteral("inner"); });
        steps << QStringLiteral("after inner");
    });
    EXPECT_EQ(steps, (QStringList{QStringLiteral("outer"), QStringLiteral("inner"), QStringLiteral("after inner")}));
}

TEST(ZEPDispatchQueueTest, DelayedBlockRunsOnTheQueue)
{
    ZEPDispatchQueue queue(QStringLiteral("test.delayed"), ZEPDispatchQueue::Priority::High);
    Signal ran;
    bool onQueue = false;
    queue.asyncAfter(0.01, [&] {
        onQueue = queue.isCurrent();
        ran.raise();
    });
    ASSERT_TRUE(ran.wait());
    EXPECT_TRUE(onQueue);
}

TEST(ZEPDispatchQueueTest, DestructionFinishesHandedInWorkAndDropsFutureWork)
{
    int finished = 0;
    bool farFutureRan = false;
    {
        ZEPDispatchQueue queue(QStringLiteral("test.shutdown"));
        queue.asyncAfter(3600, [&] { farFutureRan = true; });
        for (int i = 0; i < 50; ++i)
            queue.async([&] { ++finished; });
    }
    EXPECT_EQ(finished, 50);
    EXPECT_FALSE(farFutureRan);
}

TEST(ZEPDispatchQueueTest, BlockMayDestroyItsOwnQueue)
{
    auto queue = std::make_unique<ZEPDispatchQueue>(QStringLiteral("test.selfdestroy"));
    Signal destroyed;
    ZEPDispatchQueue *raw = queue.get();
    raw->async([&] {
        queue.reset();
        destroyed.raise();
    });
    ASSERT_TRUE(destroyed.wait());
    EXPECT_EQ(queue, nullptr);
}

// ---- delayed, cancellable main-queue blocks ----

// Runs the main loop until a block scheduled now with the same delay has
// run; any block scheduled before it with that delay has had its chance.
void letDelayPass(double delay)
{
    bool sentinel = false;
    dispatch_after_delay(delay, [&] { sentinel = true; });
    ASSERT_TRUE(spinMainLoopUntil([&] { return sentinel; }));
}

TEST(ZEPDispatchAfterDelayTest, NullBlockSchedulesNothing)
{
    EXPECT_FALSE(dispatch_after_delay(0, nullptr));
    dispatch_cancel_block(nullptr);
}

TEST(ZEPDispatchAfterDelayTest, ZeroDelayRunsLaterOnTheMainThread)
{
    bool ran = false, onMain = false;
    const ZEPDispatchCancelBlock cancel = dispatch_after_delay(0, [&] {
        ran = true;
        onMain = ZEPMainQueue::isMainThread();
    });
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(ran) << "the block must not run within the call";
    ASSERT_TRUE(spinMainLoopUntil([&] { return ran; }));
    EXPECT_TRUE(onMain);
}

TEST(ZEPDispatchAfterDelayTest, CancellingRightAwayPreventsTheBlock)
{
    for (double delay : {0.0, 0.01}) {
        SCOPED_TRACE(delay);
        bool ran = false;
        dispatch_cancel_block(dispatch_after_delay(delay, [&] { ran = true; }));
        letDelayPass(delay);
        EXPECT_FALSE(ran);
    }
}

TEST(ZEPDispatchAfterDelayTest, CancelBlockActsAtMostOnce)
{
    int runs = 0;
    // Called with false long before the delay: the block is dispatched now.
    ZEPDispatchCancelBlock cancel = dispatch_after_delay(3600, [&] { ++runs; });
    cancel(false);
    EXPECT_EQ(runs, 0) << "dispatched, not run inline";
    ASSERT_TRUE(spinMainLoopUntil([&] { return runs == 1; }));
    cancel(false);
    dispatch_cancel_block(cancel);
    letDelayPass(0);
    EXPECT_EQ(runs, 1);

    // After the block ran on its own, cancelling twice changes nothing.
    cancel = dispatch_after_delay(0, [&] { ++runs; });
    ASSERT_TRUE(spinMainLoopUntil([&] { return runs == 2; }));
    dispatch_cancel_block(cancel);
    dispatch_cancel_block(cancel);
    letDelayPass(0);
    EXPECT_EQ(runs, 2);
}

TEST(ZEPDispatchAfterDelayTest, CancellingReleasesTheBlockAtOnce)
{
    auto captured = std::make_shared<int>(0);
    const ZEPDispatchCancelBlock cancel = dispatch_after_delay(3600, [captured] {});
    EXPECT_EQ(captured.use_count(), 2);
    dispatch_cancel_block(cancel);
    EXPECT_EQ(captured.use_count(), 1);
}

} // namespace
