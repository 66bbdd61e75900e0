#pragma once

#include <QObject>

class QSocketNotifier;

/*
    A session that ends (SIGTERM from the desktop at log-out, SIGHUP from a
    closed terminal, SIGINT from Ctrl-C) quits the application the normal
    way, so it stores its meters as it does when the user quits. The
    handler only writes the signal into a pipe; the main thread reads it
    and asks the application to quit. Main thread.
*/
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; false (and nothing installed) when the pipe
    // cannot be made.
    static bool install();

private:
    explicit QuitSignals(int readEnd);
    void quit();

    QSocketNotifier *notifier_ = nullptr;
    int readEnd_;
};
