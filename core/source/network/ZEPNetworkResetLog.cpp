#include "network/ZEPNetworkResetLog.h"

#include <QtGlobal>

ZEPNetworkResetLog::ZEPNetworkResetLog()
{
    timer_.setSingleShot(true);
    timer_.setInterval(defaultInterval);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { report(); });
}

ZEPNetworkResetLog::~ZEPNetworkResetLog()
{
    report();
}

void ZEPNetworkResetLog::connectionReset()
{
    ++resets_;
    if (!timer_.isActive())
        timer_.start();
}

void ZEPNetworkResetLog::report()
{
    if (resets_ == 0)
        return;
    qWarning("ZEPNetworkAcceptor: %d connections reset by their peers", resets_);
    resets_ = 0;
}
