#pragma once

#include "foundation/ZEPMainQueue.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

// Runs the main thread's event loop until `done` holds, checking after
// every turn. The guard only ends a test that would otherwise hang; no
// test measures time with it. Returns whether `done` held.
inline bool spinMainLoopUntil(const std::function<bool()> &done, int guardMilliseconds = 10000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(guardMilliseconds, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// Runs the main thread's event loop until every block handed to the main
// queue before this call has run (the queue keeps their order).
inline bool runMainQueueUntilDrained()
{
    const auto reached = std::make_shared<bool>(false);
    ZEPMainQueue::async([reached] { *reached = true; });
    return spinMainLoopUntil([reached] { return *reached; });
}
