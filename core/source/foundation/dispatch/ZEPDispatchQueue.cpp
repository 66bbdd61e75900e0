/*
 * Blocks wait in a map ordered by due time; the public calls add to it from the caller's thread,
 * and the queue's own thread takes from its front in State::run. One mutex guards the map and the
 * stop flag, and a condition variable wakes the thread when either changes. The destructor sets
 * the flag, and the thread then works through what was already due before it leaves its loop.
 */
#include "foundation/dispatch/ZEPDispatchQueue.h"

#include "foundation/dispatch/ZEPThread.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// What the queue's thread needs; shared with the thread so that a block
// may destroy the queue object while the thread finishes.
class ZEPDispatchQueue::State
{
public:
    // False (block dropped) once shutdown began.
    bool submit(Clock::time_point due, ZEPDispatchBlock block)
    {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return false;
            // Equal due times keep their order, so `async` blocks run first
            // come, first served.
            blocks_.emplace(due, std::move(block));
        }
        changed_.notify_one();
        return true;
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            stopTime_ = Clock::now();
        }
        changed_.notify_one();
    }

    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (blocks_.empty()) {
                if (stopping_)
                    return;
                changed_.wait(lock);
                continue;
            }
            const auto next = blocks_.begin();
            // The front has the earliest due time, so if it lies after the stop, so do all the
            // others. With a stop at 10 and blocks due at 9 and 12, the first still runs and the
            // second is dropped.
            if (stopping_ && next->first > stopTime_)
                return dropPending(lock);
            if (next->first > Clock::now()) {
                // A wake-up proves nothing by itself: an earlier block may have come or a stop
                // begun, so the loop looks at the front afresh.
                changed_.wait_until(lock, next->first);
                continue;
            }
            ZEPDispatchBlock block = std::move(next->second);
            blocks_.erase(next);
            // Unlocked while the block runs, so that it can hand in more blocks without deadlock.
            lock.unlock();
            block();
            block = nullptr; // its captures go before the lock is taken again
            lock.lock();
        }
    }

private:
    // The blocks' captures are destroyed outside the lock.
    void dropPending(std::unique_lock<std::mutex> &lock)
    {
        std::multimap<Clock::time_point, ZEPDispatchBlock> dropped;
        dropped.swap(blocks_);
        lock.unlock();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, ZEPDispatchBlock> blocks_;
    bool stopping_ = false;
    Clock::time_point stopTime_;
};

ZEPDispatchQueue::ZEPDispatchQueue(const QString &name, Priority priority)
    : name_(name), state_(std::make_shared<State>())
{
    // The thread holds its own reference to the state and never touches the queue object, which
    // may be gone before run returns.
    thread_ = std::thread([state = state_, name, priority] {
        ZEPThreadSetCurrentName(name.toUtf8().constData());
        if (priority == Priority::High)
            ZEPThreadRequestRealtimePriority(0);
        state->run();
    });
}

ZEPDispatchQueue::~ZEPDispatchQueue()
{
    state_->stop();
    // A thread cannot join itself.
    if (isCurrent())
        thread_.detach();
    else
        thread_.join();
}

void ZEPDispatchQueue::async(ZEPDispatchBlock block)
{
    if (block)
        state_->submit(Clock::now(), std::move(block));
}

void ZEPDispatchQueue::sync(ZEPDispatchBlock block)
{
    if (!block)
        return;
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    // The lambda refers to this call's locals, which holds because the wait below outlasts it. An
    // accepted block is due no later than the stop time, so shutdown cannot drop it.
    const bool accepted = state_->submit(Clock::now(), [&] {
        block();
        std::lock_guard lock(mutex);
        done = true;
        // Notified under the lock, so the waiter cannot return and destroy the condition variable
        // during the call.
        ran.notify_one();
    });
    if (!accepted)
        return;
    std::unique_lock lock(mutex);
    ran.wait(lock, [&done] { return done; });
}

void ZEPDispatchQueue::asyncAfter(double seconds, ZEPDispatchBlock block)
{
    if (block)
        state_->submit(Clock::now() + ZEPDispatchDelay(seconds), std::move(block));
}

bool ZEPDispatchQueue::isCurrent() const noexcept
{
    return std::this_thread::get_id() == thread_.get_id();
}
