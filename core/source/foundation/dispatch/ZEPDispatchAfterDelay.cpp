#include "foundation/dispatch/ZEPDispatchAfterDelay.h"

#include "foundation/dispatch/ZEPMainQueue.h"

#include <atomic>
#include <memory>

namespace {

// The block waiting for its time, shared by the cancel block and the timer.
struct PendingBlock
{
    explicit PendingBlock(ZEPDispatchBlock b) : block(std::move(b)) {}

    // Acts on the first call only: hands the block to the main queue
    // unless cancelled, and forgets it in both cases.
    void settle(bool cancel)
    {
        if (settled.exchange(true, std::memory_order_acq_rel))
            return;
        ZEPDispatchBlock taken = std::move(block);
        block = nullptr;
        if (!cancel)
            ZEPMainQueue::async(std::move(taken));
    }

    std::atomic<bool> settled{false};
    ZEPDispatchBlock block;
};

} // namespace

ZEPDispatchCancelBlock dispatch_after_delay(double delay, ZEPDispatchBlock block)
{
    if (!block)
        return {};
    auto pending = std::make_shared<PendingBlock>(std::move(block));
    ZEPMainQueue::asyncAfter(delay, [pending] { pending->settle(false); });
    return [pending](bool cancel) { pending->settle(cancel); };
}

void dispatch_cancel_block(const ZEPDispatchCancelBlock &cancel)
{
    if (cancel)
        cancel(true);
}
