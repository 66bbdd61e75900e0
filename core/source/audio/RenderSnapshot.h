#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/*
    A value that the main thread replaces and the render thread reads
    without waiting: every edit publishes a new immutable copy, and a
    reader keeps the copy it started with until it is done.

        RenderSnapshot<std::vector<quint64>> channels{{}};
        channels.publish(newChannels);              // main thread; allocates
        auto reading = channels.read();             // render thread; no allocation, no lock
        for (quint64 c : reading.value()) ...

    Replaced copies are freed by a later publish (or the destructor) once no
    reader is inside a read, so a reader never sees its copy freed and the
    render thread never frees memory. Writers are serialised by a writer
    lock that readers never take.
*/
template <class T>
class RenderSnapshot
{
public:
    explicit RenderSnapshot(T initial = T()) : current_(new T(std::move(initial))) {}
    ~RenderSnapshot()
    {
        delete current_.load();
        for (const T *old : retired_)
            delete old;
    }
    RenderSnapshot(const RenderSnapshot &) = delete;
    RenderSnapshot &operator=(const RenderSnapshot &) = delete;

    // A reader's hold on the snapshot current when the read began.
    class Reading
    {
    public:
        explicit Reading(const RenderSnapshot &owner) noexcept : owner_(owner)
        {
            owner_.readers_.fetch_add(1, std::memory_order_seq_cst);
            value_ = owner_.current_.load(std::memory_order_seq_cst);
        }
        ~Reading() { owner_.readers_.fetch_sub(1, std::memory_order_release); }
        Reading(const Reading &) = delete;
        Reading &operator=(const Reading &) = delete;

        const T &value() const noexcept { return *value_; }

    private:
        const RenderSnapshot &owner_;
        const T *value_;
    };

    // Any thread; never allocates or waits.
    Reading read() const noexcept { return Reading(*this); }

    // Replaces the value (main thread or a configuring thread; allocates).
    void publish(T value)
    {
        std::lock_guard lock(writerLock_);
        const T *old = current_.exchange(new T(std::move(value)), std::memory_order_seq_cst);
        retired_.push_back(old);
        // A reader that enters after this check loads the new value, so
        // every retired copy is unreachable once no reader is inside.
        if (readers_.load(std::memory_order_seq_cst) == 0) {
            std::atomic_thread_fence(std::memory_order_acquire);
            for (const T *stale : retired_)
                delete stale;
            retired_.clear();
        }
    }

    // Copy of the current value, for the writing side.
    T copy() const { return read().value(); }

private:
    std::atomic<const T *> current_;
    mutable std::atomic<int> readers_{0};
    std::mutex writerLock_;
    std::vector<const T *> retired_;
};
