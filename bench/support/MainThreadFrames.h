#pragma once

#include "ui/layers/ZEPLayerView.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <ctime>

// What the display benchmarks share: the one application (with the
// layer views' surface format), the main thread's CPU time, and running
// the event loop for a while so that display frames pass.
namespace mainthreadframes {

inline QApplication &application(const char *benchmarkName)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(benchmarkName), nullptr};
    static QApplication *app = [] {
        ZEPLayerView::installDefaultSurfaceFormat();
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace mainthreadframes
