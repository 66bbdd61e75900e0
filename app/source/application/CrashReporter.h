#pragma once

#include <QString>

/*
    Local crash reports: once started, a crash (SIGSEGV, SIGABRT, SIGFPE,
    SIGBUS or SIGILL) appends the signal number and a backtrace to
    "crash.log" in the application's data folder, then hands the signal
    on to what handled it before `start` (by default the process ends as
    it would have; under a sanitizer, the sanitizer reports the fault).
    The handler only makes async-signal-safe calls. Nothing is sent
    anywhere.

    `start` runs on the main thread, once is enough; a second call
    re-installs the handlers for the new path.
*/
class CrashReporter
{
public:
    CrashReporter() = delete;

    // Installs the handlers writing to `path` (the data folder's
    // "crash.log" when empty); false when there is no path to write to.
    static bool start(const QString &path = QString());
    // The data folder's "crash.log"; empty when the folder cannot be made.
    static QString defaultLogPath();
};
