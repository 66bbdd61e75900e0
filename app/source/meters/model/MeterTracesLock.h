#pragma once

#include <atomic>
#include <mutex>
#include <thread>

/*
    The lock a meter holds around its trace list and everything the render
    thread reads while it analyses. A plain mutex that knows its owner:
    taking it again on the thread that holds it aborts at once with a
    message (a plain mutex would hang the program for good), and
    `isHeldByCurrentThread` lets code that relies on its caller's lock
    check it.

    Lockable (std::lock_guard, std::unique_lock, try_lock). The render
    thread takes it too, only with try_lock (it never waits for the main
    thread), so nothing here allocates or blocks on that path.
*/
class MeterTracesLock
{
public:
    MeterTracesLock() = default;
    MeterTracesLock(const MeterTracesLock &) = delete;
    MeterTracesLock &operator=(const MeterTracesLock &) = delete;

    void lock() noexcept
    {
        abortIfHeldByCurrentThread();
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() noexcept
    {
        abortIfHeldByCurrentThread();
        if (!mutex_.try_lock())
            return false;
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock() noexcept
    {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

    // Only the owning thread stores its own id, so a relaxed read answers
    // this question exactly for the calling thread.
    bool isHeldByCurrentThread() const noexcept
    {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    void abortIfHeldByCurrentThread() const noexcept;

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    static_assert(std::atomic<std::thread::id>::is_always_lock_free, "the render thread takes this lock");
};
