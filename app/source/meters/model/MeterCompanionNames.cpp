/*
 * Builds companion names by appending a fixed suffix to the meter class name, so "LevelMeter"
 * gives "LevelMeterTrace", and logs each missing companion once per process. Only the presets
 * folder has a space in its suffix.
 */
#include "meters/model/MeterCompanionNames.h"

#include <QSet>
#include <QtDebug>

#include <mutex>

QString MeterCompanionNames::trace(const QString &meterClass)
{
    return meterClass + QStringLiteral("Trace");
}

QString MeterCompanionNames::processor(const QString &meterClass)
{
    return meterClass + QStringLiteral("Processor");
}

QString MeterCompanionNames::viewController(const QString &meterClass)
{
    return meterClass + QStringLiteral("ViewController");
}

QString MeterCompanionNames::windowController(const QString &meterClass)
{
    return meterClass + QStringLiteral("WindowController");
}

QString MeterCompanionNames::popoverController(const QString &meterClass)
{
    return meterClass + QStringLiteral("PopoverController");
}

QString MeterCompanionNames::presetsFolder(const QString &meterClass)
{
    return meterClass + QStringLiteral(" Presets");
}

void MeterCompanionNames::reportMissing(const QString &meterClass, const QString &companion)
{
    // The set is shared by all threads and keyed by the companion name alone, which already
    // carries the class name.
    static std::mutex lock;
    static QSet<QString> reported;
    {
        // Look-up and insertion share one locked section, so two threads reporting the same name
        // cannot both log it. The lock is released before the warning is written, so a slow or
        // re-entrant message handler never holds it.
        const std::lock_guard guard(lock);
        if (reported.contains(companion))
            return;
        reported.insert(companion);
    }
    qWarning().noquote() << "The meter class" << meterClass << "has no" << companion
                         << "- the framework's fallback stands in for it";
}
