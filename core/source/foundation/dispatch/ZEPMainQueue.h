#pragma once

#include "foundation/dispatch/ZEPDispatch.h"

/*
    The main queue: blocks handed to the Qt event loop of the main thread,
    where models, observers and drawing live. Blocks run one at a time,
    each on a later turn of the event loop, never inside the call that
    handed them in; blocks handed to `async` run in the order they came.

        ZEPMainQueue::async([this] { player->conductorDidStopOnMain(); });

    Every call allocates (the block is copied into a posted event), so
    render-thread code must not call it: it sets a preallocated flag that
    the main thread polls, or uses a lock-free hand-off of its own.

    Without a QCoreApplication nothing runs the queue and blocks are
    dropped. Blocks still waiting when the application is destroyed never
    run.
*/
class ZEPMainQueue
{
public:
    ZEPMainQueue() = delete;

    // Runs the block on the main thread on a later turn of its event loop.
    // Any thread; a null block is ignored.
    static void async(ZEPDispatchBlock block);

    // Runs the block on the main thread once `seconds` have passed
    // (negative means now). Any thread; a null block is ignored.
    static void asyncAfter(double seconds, ZEPDispatchBlock block);

    // True on the thread that runs the main queue.
    static bool isMainThread();
};
