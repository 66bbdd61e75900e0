#include "foundation/dispatch/ZEPMainQueue.h"

#include "foundation/dispatch/ZEPPostedCall.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <climits>

namespace {

using Clock = std::chrono::steady_clock;

// Starts a timer on the main thread that runs the block at the deadline.
// A wait beyond what one timer can hold is taken in several steps.
void runAtDeadline(Clock::time_point deadline, ZEPDispatchBlock block)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    constexpr std::chrono::milliseconds longestTimer(INT_MAX);
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining > longestTimer) {
        QTimer::singleShot(int(longestTimer.count()), Qt::PreciseTimer, application,
                           [deadline, block = std::move(block)] { runAtDeadline(deadline, block); });
        return;
    }
    const int milliseconds = remaining.count() > 0 ? int(remaining.count()) : 0;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, application, std::move(block));
}

} // namespace

void ZEPMainQueue::async(ZEPDispatchBlock block)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!block || !application)
        return;
    QMetaObject::invokeMethod(application, ZEPPostedCall(std::move(block)), Qt::QueuedConnection);
}

void ZEPMainQueue::asyncAfter(double seconds, ZEPDispatchBlock block)
{
    if (!block)
        return;
    // The deadline is fixed now, so the hop to the main thread does not
    // lengthen the delay.
    const Clock::time_point deadline = Clock::now() + ZEPDispatchDelay(seconds);
    if (isMainThread())
        runAtDeadline(deadline, std::move(block));
    else
        async([deadline, block = std::move(block)] { runAtDeadline(deadline, block); });
}

bool ZEPMainQueue::isMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}
