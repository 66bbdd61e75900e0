#pragma once

#include <QString>
#include <QVariantMap>

/*
    Usage analytics, kept local: each event is one JSON line
    {"time": ISO 8601 UTC, "event": name, "attributes": {...}} appended to
    "analytics.log" in the application's data folder. Nothing is sent
    anywhere. A failure to write is ignored. Main thread.
*/
class Analytics
{
public:
    Analytics() = delete;

    // Appends the event.
    static void send(const QString &event, const QVariantMap &attributes = {});
    // The log file; empty when the data folder cannot be made.
    static QString logPath();
};
