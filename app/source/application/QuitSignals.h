#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

/*
    A session that ends (SIGTERM from the desktop at log-out, SIGHUP from a
    closed terminal, SIGINT from Ctrl-C) quits the application the normal
    way, so it stores its meters as it does when the user quits. The
    handler only writes the signal into a pipe; the main thread reads it,
    ends every open dialog (an alert without an escape button would refuse
    to close and so cancel the quit) and asks the application to quit.
    Main thread.
*/
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; the object belongs to the application, and
    // destroying it puts the previous handlers back. Null (and nothing
    // installed) when the pipe cannot be made.
    static QuitSignals *install();
    ~QuitSignals() override;

private:
    QuitSignals(int readEnd, int pipeWriteEnd);
    void quit();
    static void endDialogs();

    QSocketNotifier *notifier_ = nullptr;
    int readEnd_;
    int writeEnd_;
    struct sigaction previous_[3] = {};
};
