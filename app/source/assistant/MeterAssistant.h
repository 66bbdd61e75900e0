#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

/*
    The meter assistant's window, as far as the application needs it yet:
    one window, made on first use, opened centred in front. The pages that
    create meters come later. Main thread.
*/
class MeterAssistant
{
public:
    MeterAssistant() = delete;

    // Sends one usage-analytics event with its attributes.
    using AnalyticsSender = std::function<void(const QString &event, const QVariantMap &attributes)>;

    // Opens the assistant (making its window on first use) and sends the
    // analytics event "Opened Meter Assistant" through `sendEvent`.
    static void open(const AnalyticsSender &sendEvent);
    // The window; null before the first `open`.
    static QWidget *window();
};
