#pragma once

#include <atomic>

/*
    The cancellable job a long task runs for: the task polls `isCancelled`
    between its steps, and any thread may `cancel` it. Lock-free.
*/
class ZEPOperation
{
public:
    void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> cancelled_{false};
};
