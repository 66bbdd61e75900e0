#pragma once

#include "foundation/dispatch/ZEPDispatch.h"

/*
    Delayed blocks on the main queue that the caller may still call off:

        ZEPDispatchCancelBlock cancel = dispatch_after_delay(0.5, [this] { hideTip(); });
        ...
        dispatch_cancel_block(cancel);   // the tip stays

    The cancel block takes one argument: called with false it hands the
    block to the main queue now (if it is still waiting), called with true
    it drops it. Either way it acts only once; later calls, and the timer
    when it fires, find nothing left to do. The block is released as soon
    as it ran or was dropped.

    Meant for the main thread; calling a cancel block from another thread
    is safe too (exactly one call wins).
*/
using ZEPDispatchCancelBlock = std::function<void(bool cancel)>;

// Runs the block on the main queue one main-queue turn after `delay`
// seconds have passed (never within this call, even for a delay of 0) and
// returns its cancel block. A null block schedules nothing and gives an
// empty cancel block.
ZEPDispatchCancelBlock dispatch_after_delay(double delay, ZEPDispatchBlock block);

// Calls the cancel block with true when it is not empty: the block will
// not run. Cancelling after the block ran, or twice, does nothing.
void dispatch_cancel_block(const ZEPDispatchCancelBlock &cancel);
