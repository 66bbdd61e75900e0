#include "application/CrashReporter.h"

#include "foundation/system/ZEPOwnFile.h"
#include "foundation/system/ZEPURLExtension.h"

#include <QByteArray>

#include <array>
#include <csignal>
#include <cstring>

#include <execinfo.h>
#include <unistd.h>

namespace {

constexpr std::array crashSignals{SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};
constexpr int maximumFrames = 64;

// Set before the handlers are installed; read only by them afterwards.
char logPath[4096] = {};
// What each signal did before `start`: a sanitizer's or a debugger
// helper's handler, or the default. The crash hands the signal on to it.
std::array<struct sigaction, crashSignals.size()> previousActions = {};

void writeText(int fd, const char *text)
{
    ssize_t ignored = ::write(fd, text, std::strlen(text));
    (void)ignored;
}

// The decimal digits of a small non-negative number, without allocating.
void writeNumber(int fd, int number)
{
    char digits[16];
    int at = sizeof digits;
    digits[--at] = '\0';
    do {
        digits[--at] = char('0' + number % 10);
        number /= 10;
    } while (number > 0 && at > 0);
    writeText(fd, digits + at);
}

// Puts back what the signal did before `start`.
void restorePreviousAction(int signalNumber)
{
    for (std::size_t i = 0; i < crashSignals.size(); ++i)
        if (crashSignals[i] == signalNumber)
            sigaction(signalNumber, &previousActions[i], nullptr);
}

void handleCrash(int signalNumber, siginfo_t *info, void *)
{
    // Never appended through a link planted at the log's path.
    const int fd = ZEPOwnFile::openForAppending(logPath);
    if (fd >= 0) {
        writeText(fd, "Mirovan crashed with signal ");
        writeNumber(fd, signalNumber);
        writeText(fd, "\nBacktrace:\n");
        void *frames[maximumFrames];
        backtrace_symbols_fd(frames, backtrace(frames, maximumFrames), fd);
        writeText(fd, "\n");
        ::close(fd);
    }
    // The signal goes on to the handler that was there before (the
    // default ends the process; a sanitizer reports the fault). A fault
    // (si_code > 0) happens again when we return, now with its address
    // for that handler; a signal that was sent is sent again, blocked
    // until we return.
    restorePreviousAction(signalNumber);
    if (info == nullptr || info->si_code <= 0)
        ::raise(signalNumber);
}

} // namespace

bool CrashReporter::start(const QString &path)
{
    const QByteArray file = (path.isEmpty() ? defaultLogPath() : path).toLocal8Bit();
    if (file.isEmpty() || file.size() >= qsizetype(sizeof logPath))
        return false;
    std::memcpy(logPath, file.constData(), std::size_t(file.size()) + 1);
    // The first backtrace loads the unwinder, which allocates: do it now,
    // not in the handler.
    void *frame = nullptr;
    backtrace(&frame, 1);
    struct sigaction action = {};
    action.sa_sigaction = handleCrash;
    // Reset on entry, so a fault inside the handler ends the process.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < crashSignals.size(); ++i) {
        struct sigaction previous = {};
        sigaction(crashSignals[i], &action, &previous);
        // A second start keeps the first start's predecessor.
        if (previous.sa_sigaction != handleCrash)
            previousActions[i] = previous;
    }
    return true;
}

QString CrashReporter::defaultLogPath()
{
    const QUrl folder = ZEPURLExtension::supportDirectory();
    return folder.isEmpty() ? QString() : folder.toLocalFile() + QStringLiteral("/crash.log");
}
