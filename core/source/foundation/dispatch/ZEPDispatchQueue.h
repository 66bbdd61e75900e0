#pragma once

#include "foundation/dispatch/ZEPDispatch.h"

#include <QString>

#include <memory>
#include <thread>

/*
    A serial queue: one thread of its own runs the blocks handed to it, one
    at a time, in the order they are due (blocks handed to `async` in the
    order they came; a delayed block once its time has come).

        ZEPDispatchQueue queue(QStringLiteral("hinge"), ZEPDispatchQueue::Priority::High);
        queue.async([this] { renderUpstream(); });

    Destroying the queue finishes every block that was due when destruction
    began (so work handed in with `async` is never lost) and drops the
    delayed blocks whose time had not come, then joins the thread. Blocks
    handed in after destruction began are dropped, and `sync` then returns
    at once. A block may destroy its own queue: the thread then finishes
    on its own and is not joined.

    All operations are thread-safe and allocate: not for the render thread.
*/
class ZEPDispatchQueue
{
public:
    // The scheduling the queue's thread asks for. High asks the system for
    // real-time scheduling; when that is refused (an unprivileged process)
    // the thread keeps the default scheduling.
    enum class Priority
    {
        Default,
        High
    };

    explicit ZEPDispatchQueue(const QString &name, Priority priority = Priority::Default);
    ~ZEPDispatchQueue();

    ZEPDispatchQueue(const ZEPDispatchQueue &) = delete;
    ZEPDispatchQueue &operator=(const ZEPDispatchQueue &) = delete;

    // The name given at creation; the thread carries it too (first 15
    // bytes), so it shows in debuggers.
    const QString &name() const noexcept { return name_; }

    // Runs the block on the queue and returns at once. A null block is
    // ignored.
    void async(ZEPDispatchBlock block);

    // Runs the block on the queue and waits until it has run. Called from
    // a block on this queue it runs the block inline instead of waiting
    // for itself.
    void sync(ZEPDispatchBlock block);

    // Runs the block on the queue once `seconds` have passed (negative
    // means now). A null block is ignored.
    void asyncAfter(double seconds, ZEPDispatchBlock block);

    // True on the queue's own thread.
    bool isCurrent() const noexcept;

private:
    class State;

    QString name_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};
