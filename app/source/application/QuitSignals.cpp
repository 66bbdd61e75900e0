/*
 * Turns termination signals into a normal quit by way of a pipe, since a signal handler may call
 * only async-signal-safe functions such as write(). The byte wakes the notifier in the event loop,
 * where quit() empties the pipe, ends the dialogs and quits. The handlers are installed after the
 * pipe and notifier exist, and put back before the pipe is closed.
 */
#include "application/QuitSignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// File-wide because a signal handler is passed no object; -1 while no pipe is in place.
int writeEnd = -1;

void signalled(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
}

} // namespace

QuitSignals *QuitSignals::install()
{
    int ends[2];
    // With both ends non-blocking, the handler cannot hang on a full pipe, and the reading loop in
    // quit() ends once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    return new QuitSignals(ends[0], ends[1]);
}

QuitSignals::QuitSignals(int readEnd, int pipeWriteEnd)
    : QObject(QCoreApplication::instance()), readEnd_(readEnd), writeEnd_(pipeWriteEnd)
{
    ::writeEnd = pipeWriteEnd;
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::quit);
    struct sigaction action = {};
    action.sa_handler = signalled;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        ::sigaction(quitSignals[i], &action, &previous_[i]);
}

QuitSignals::~QuitSignals()
{
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        ::sigaction(quitSignals[i], &previous_[i], nullptr);
    // Cleared only while it is still this object's end, so another object's pipe stays in use.
    if (::writeEnd == writeEnd_)
        ::writeEnd = -1;
    ::close(readEnd_);
    ::close(writeEnd_);
}

void QuitSignals::quit()
{
    char bytes[16];
    while (::read(readEnd_, bytes, sizeof bytes) > 0) {}
    endDialogs();
    QCoreApplication::quit();
}

void QuitSignals::endDialogs()
{
    // Each dialog's own loop ends as the quit unwinds; what the dialog
    // would have done on a choice is not done.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
}
