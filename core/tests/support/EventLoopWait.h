#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

// How long a wait may take before it counts as a hang: long enough for a
// sanitized build on a loaded machine. Qt's own waits (a window shown)
// take it too, in place of their 5 s.
inline constexpr int waitGuardMilliseconds = 20000;

// The one wait of the tests: until `done` holds, checking every
// millisecond. On the main thread of a running application it runs the
// event loop meanwhile (so main-queue hand-offs, timers and paints go on);
// anywhere else (before the application exists, on another thread) it
// sleeps between checks. The guard only ends a test that would otherwise
// hang; no test measures time with it. Returns whether `done` held at
// some check: a condition on live readings may hold and then lapse again
// (a starved device thread delivers a gap), so it is not asked twice.
inline bool spinMainLoopUntil(const std::function<bool()> &done, int guardMilliseconds = waitGuardMilliseconds)
{
    if (done())
        return true;
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        for (int waited = 0; waited < guardMilliseconds; ++waited) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool held = false;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held)
            loop.quit();
    });
    QTimer::singleShot(guardMilliseconds, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return held || done();
}

// Waits until every event posted to the main thread before this call has
// been handled: a marker posted behind them at the lowest priority (that of
// widget repaints) is handled last. Tests that check that something does NOT
// happen (no repaint, no queued call) wait for this, not for a fixed time.
inline bool waitForPostedEvents()
{
    class Marker : public QObject
    {
    public:
        bool event(QEvent *event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            reached = true;
            return true;
        }
        bool reached = false;
    };
    Marker marker;
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
    return spinMainLoopUntil([&marker] { return marker.reached; });
}

// Runs the main thread's event loop until every block handed to the main
// queue before this call has run (they are posted events).
inline bool runMainQueueUntilDrained()
{
    return waitForPostedEvents();
}
