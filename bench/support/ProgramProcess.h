#pragma once

#include "support/PrivateHome.h"
#include "ui/application/ZEPApplication.h"

#include <QByteArray>
#include <QFile>

// What the whole-program benchmarks share: the one application, with home,
// settings and data in private folders, and the process's resident memory.
namespace programprocess {

inline ZEPApplication &application(const char *benchmarkName)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(benchmarkName), nullptr};
    static PrivateHome home;
    static ZEPApplication *app = new ZEPApplication(argc, argv);
    return *app;
}

// The resident set of this process in bytes (0 when /proc cannot say).
inline double residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

} // namespace programprocess
