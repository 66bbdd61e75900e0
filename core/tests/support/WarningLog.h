#pragma once

#include <QLatin1Char>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects what Qt logs (warnings and the rest) while it lives, instead of
// printing it; each log starts empty. One at a time.
class WarningLog
{
public:
    WarningLog()
    {
        lines().clear();
        previous_ = qInstallMessageHandler(&WarningLog::keep);
    }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;

    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
    static QString text() { return lines().join(QLatin1Char('\n')); }
    bool contains(const QString &part) const { return text().contains(part); }

private:
    static void keep(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
    QtMessageHandler previous_ = nullptr;
};
