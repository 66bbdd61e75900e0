#pragma once

#include <QTimer>

/*
    Counts the connections whose peers reset them and logs them together:
    one line for each interval with the count, instead of one line for
    each, so a peer that connects and resets again and again cannot fill
    the log.

        resetLog->connectionReset(); // a pipe's read or write found the connection reset

    The first reset of an interval starts its clock and the count is
    logged when it ends; what is counted when the log goes is logged then.
    Lives on the thread that made it, with the pipes that share it.
*/
class ZEPNetworkResetLog
{
public:
    // Milliseconds between lines.
    static constexpr int defaultInterval = 10 * 1000;

    ZEPNetworkResetLog();
    ~ZEPNetworkResetLog();
    ZEPNetworkResetLog(const ZEPNetworkResetLog &) = delete;
    ZEPNetworkResetLog &operator=(const ZEPNetworkResetLog &) = delete;

    // Restarts the interval under way, if any, with the new length.
    int interval() const { return timer_.interval(); }
    void setInterval(int milliseconds) { timer_.setInterval(milliseconds); }

    void connectionReset();

private:
    void report();

    QTimer timer_;
    int resets_ = 0;
};
