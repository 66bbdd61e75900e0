#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

/*
    Hands a filter's coefficient set from the thread that computes it to
    the render thread as a whole, without making the render thread wait:
    a sequence lock whose reader never spins. `tryRead` at the start of a
    block copies the newest complete set, or reports that a write is under
    way, and the block then runs on the set it used before.
*/
template <std::size_t N>
class CoefficientExchange
{
public:
    using Values = std::array<float, N>;

    // Any thread but the render thread; writers wait for each other only.
    void publish(const Values &values) noexcept
    {
        std::lock_guard lock(writerLock_);
        const unsigned sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < N; ++i)
            values_[i].store(values[i], std::memory_order_relaxed);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

    // Copies the newest complete set; false (out unchanged) while a write
    // is under way. Render thread; never waits.
    bool tryRead(Values &out) const noexcept
    {
        const unsigned before = sequence_.load(std::memory_order_acquire);
        if (before & 1u)
            return false;
        Values read;
        for (std::size_t i = 0; i < N; ++i)
            read[i] = values_[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) != before)
            return false;
        out = read;
        return true;
    }

    // The newest set, for the computing side and tests.
    Values latest() const noexcept
    {
        std::lock_guard lock(writerLock_);
        Values out{};
        for (std::size_t i = 0; i < N; ++i)
            out[i] = values_[i].load(std::memory_order_relaxed);
        return out;
    }

private:
    std::array<std::atomic<float>, N> values_{};
    std::atomic<unsigned> sequence_{0};
    mutable std::mutex writerLock_;
};
