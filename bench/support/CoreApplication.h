#pragma once

#include <QCoreApplication>

// The one core application of a benchmark that shows no window: what the
// code measured runs on its event loop and timers (the user defaults'
// delayed save, the stream's devices) as it does in the program.
namespace coreapplication {

inline QCoreApplication &application(const char *benchmarkName)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(benchmarkName), nullptr};
    static auto *app = new QCoreApplication(argc, argv);
    return *app;
}

} // namespace coreapplication
