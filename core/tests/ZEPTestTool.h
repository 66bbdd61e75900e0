#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Runs an outside program (by absolute path) that gives reference values,
// feeding it `input`; its standard output, or an empty array (and a test
// failure) when it cannot run or exits with an error.
namespace ZEPTestTool {

inline QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// Runs a Python snippet with Debian's python3.
inline QByteArray python(const QString &code, const QByteArray &input = {})
{
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code}, input);
}

} // namespace ZEPTestTool
