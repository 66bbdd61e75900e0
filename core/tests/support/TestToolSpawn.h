#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Whether this file is built with ThreadSanitizer (GCC and clang say it
// their own ways).
#if defined(__SANITIZE_THREAD__)
#define MIROVAN_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIROVAN_TEST_UNDER_TSAN 1
#endif
#endif
#ifndef MIROVAN_TEST_UNDER_TSAN
#define MIROVAN_TEST_UNDER_TSAN 0
#endif

namespace TestTool {

// The absolute path of a script in scripts/test/.
QString scriptPath(const QString &name);

// The environment every outside program of the tests starts with: the
// test's own, in the UTF-8 locale whatever the caller's is. In the POSIX
// locale (a fresh root login, a container) the tools convert arguments,
// tags and listings through ASCII, and a test of text that is not ASCII
// would fail on a correct program.
QProcessEnvironment toolEnvironment();

struct SpawnResult
{
    bool started = false;
    bool exitedNormally = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs `program` (a path, or a name looked up in PATH) with `arguments` through posix_spawn
// in `toolEnvironment()`, feeding it `input`, and waits for it. glibc spawns without a fork of this
// process: clang 14's ThreadSanitizer runtime crashes in a child forked
// from a process whose threads are running, as QProcess's children are.
SpawnResult spawnAndWait(const QString &program, const QStringList &arguments, const QByteArray &input);

} // namespace TestTool
