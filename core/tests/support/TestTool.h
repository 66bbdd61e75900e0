#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/TestToolSpawn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Outside programs (called by absolute path) that give the tests their
// reference values and fixtures: Debian's python3, sox, md5sum and the
// like, and the scripts in scripts/test/. Every one starts here, in the
// tools' environment (`toolEnvironment()`).
namespace TestTool {

struct Output
{
    QByteArray standardOutput;
    QByteArray standardError;
};

// Starts `program` with `arguments` in `process`, in the tools' environment
// (`toolEnvironment()`).
inline void start(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProcessEnvironment(toolEnvironment());
    process.start(program, arguments);
}

// As QProcess::execute, in the tools' environment: runs `program` with its
// output going to the test's own, and waits for it. The exit code; -2 when
// the program cannot start or does not end, -1 when it crashes.
inline int status(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    start(process, program, arguments);
    if (!process.waitForFinished(-1) || process.error() == QProcess::FailedToStart)
        return -2;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Runs `program` with `arguments`, feeding it `input`, and waits for it.
// Both outputs; empty ones, and a test failure, when the program cannot
// start or exits with an error.
inline Output execute(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
#if MIROVAN_TEST_UNDER_TSAN
    const SpawnResult spawned = spawnAndWait(program, arguments, input);
    if (!spawned.started) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    if (!spawned.exitedNormally || spawned.exitCode != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString()
                      << " failed: " << spawned.standardError.toStdString();
        return {};
    }
    return {spawned.standardOutput, spawned.standardError};
#else
    QProcess process;
    start(process, program, arguments);
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return {process.readAllStandardOutput(), process.readAllStandardError()};
#endif
}

// As `execute`; only the standard output.
inline QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    return execute(program, arguments, input).standardOutput;
}

// Runs a Python snippet with Debian's python3.
inline QByteArray python(const QString &code, const QByteArray &input = {})
{
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code}, input);
}

// Runs one of the scripts in scripts/test/ with python3.
inline QByteArray script(const QString &name, const QStringList &arguments, const QByteArray &input = {})
{
    return run(QStringLiteral("/usr/bin/python3"), QStringList{scriptPath(name)} + arguments, input);
}

// Python's plistlib as the outside reader and writer: scripts/test/plist_tool.py
// (see its subcommands) and its JSON output; a null document when it fails
// or prints nothing.
inline QJsonDocument plistTool(const QStringList &arguments, const QByteArray &input = {})
{
    return QJsonDocument::fromJson(script(QStringLiteral("plist_tool.py"), arguments, input));
}

// Native-endian 32-bit float samples, as the tools print them with
// "-t f32" or "-f f32le"; a trailing partial sample is dropped.
inline std::vector<float> floats(const QByteArray &bytes)
{
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

} // namespace TestTool
