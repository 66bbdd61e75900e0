/*
 * Holds the settings common to scrolling time-domain meters and moves them to and from property
 * maps. The setters pass through setAndAnnounce with the setting's key, and setProperties uses
 * those same setters, so restored values get the same limits and announcements as live ones. A
 * concrete meter adds its own keys through takeProperties.
 */
#include "meters/timedomain/TimeDomainHistoryMeter.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/measure/LegacySizeKeys.h"
#include "meters/model/HistoryEntries.h"
#include "meters/settings/MeterSettingsDefaults.h"

TimeDomainHistoryMeter::~TimeDomainHistoryMeter() = default;

bool TimeDomainHistoryMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    showGrid_ = true;
    rulerSize_ = QStringLiteral("none");
    labelSize_ = QStringLiteral("none");
    return true;
}

void TimeDomainHistoryMeter::setShowGrid(bool show)
{
    setAndAnnounce(showGrid_, show, Key::showGrid);
}

void TimeDomainHistoryMeter::setRulerSize(const QString &size)
{
    setAndAnnounce(rulerSize_, size, Key::rulerSize);
}

void TimeDomainHistoryMeter::setLabelSize(const QString &size)
{
    setAndAnnounce(labelSize_, size, Key::labelSize);
}

void TimeDomainHistoryMeter::setSpeed(double speed)
{
    setAndAnnounce(speed_, HistoryEntries::speedWithinRange(speed), Key::speed);
}

quint64 TimeDomainHistoryMeter::framesPerEntry() const noexcept
{
    return HistoryEntries::framesPerEntry(speed());
}

QVariantMap TimeDomainHistoryMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::showGrid, showGrid_);
    properties.insert(Key::rulerSize, rulerSize_);
    properties.insert(Key::labelSize, labelSize_);
    properties.insert(Key::speed, speed());
    return properties;
}

bool TimeDomainHistoryMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    // Wrong types are replaced before anything is read, so the base and takeProperties work from
    // the same corrected map.
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto show = ZEPPlist::boolean(properties, {Key::showGrid}))
        setShowGrid(*show);
    if (auto size = ZEPPlist::string(properties, {Key::rulerSize}))
        setRulerSize(*size);
    // Read after the newer key, so a size found through the older switch replaces the one just
    // set. The labels below follow the same order.
    if (auto size = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showRulers))
        setRulerSize(*size);
    if (auto size = ZEPPlist::string(properties, {Key::labelSize}))
        setLabelSize(*size);
    if (auto size = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showLabels))
        setLabelSize(*size);
    // The cast through float rounds to single precision: a stored 0.1 becomes about 0.1000000015.
    if (auto speed = ZEPPlist::number(properties, {Key::speed, Key::legacySpeed}))
        setSpeed(double(float(*speed)));
    // Comes last so that the member's own code runs with the shared settings already in place; a
    // failing base never gets this far.
    takeProperties(properties);
    return true;
}
