/*
 * Keeps the display settings of a scrolling history meter and moves them to and from its stored
 * properties. Both init and setProperties let the base go first and then work through the setters,
 * so defaults and stored values get the same range checks and announcements as edits. Label size
 * and speed are set up, stored and read only for a meter whose pace has them.
 */
#include "meters/measure/ScrollingHistoryMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacySizeKeys.h"
#include "meters/settings/MeterSettingsDefaults.h"

#include <algorithm>
#include <cmath>

ScrollingHistoryMeter::~ScrollingHistoryMeter() = default;

bool ScrollingHistoryMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    setShowGrid(true);
    setRulerSize(Names::sizes.first());
    if (hasSpeedAndLabels())
        setLabelSize(Names::sizes.first());
    return true;
}

void ScrollingHistoryMeter::setShowGrid(bool showGrid)
{
    setAndAnnounce(showGrid_, showGrid, Key::showGrid);
}

void ScrollingHistoryMeter::setRulerSize(const QString &rulerSize)
{
    setAndAnnounce(rulerSize_, rulerSize, Key::rulerSize);
}

void ScrollingHistoryMeter::setLabelSize(const QString &labelSize)
{
    setAndAnnounce(labelSize_, labelSize, Key::labelSize);
}

void ScrollingHistoryMeter::setSpeed(double speed)
{
    // Kept in range before it is read in single precision.
    const double kept = std::isnan(speed) ? 0.0 : double(float(std::clamp(speed, slowestSpeed(), fastestSpeed())));
    setAndAnnounce(speed_, kept, Key::speed, Announce::ifChanged);
}

void ScrollingHistoryMeter::setWidth(double width)
{
    // NaN and infinity leave the old width in place, while a negative width is stored as 0.
    if (!std::isfinite(width))
        return;
    setAndAnnounce(width_, std::max(width, 0.0), Key::width, Announce::ifChanged);
}

QVariantMap ScrollingHistoryMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::showGrid, showGrid_);
    properties.insert(Key::rulerSize, rulerSize_);
    if (hasSpeedAndLabels()) {
        properties.insert(Key::labelSize, labelSize_);
        properties.insert(Key::speed, speed());
    }
    return properties;
}

bool ScrollingHistoryMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    // The base, the reads below and takeProperties all work from this repaired copy, not from the
    // map passed in.
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto showGrid = ZEPPlist::boolean(properties, {Key::showGrid}))
        setShowGrid(*showGrid);
    if (auto rulerSize = ZEPPlist::string(properties, {Key::rulerSize}))
        setRulerSize(*rulerSize);
    // Read after the current key so that the older one wins when both are present.
    if (auto rulerSize = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showRulers))
        setRulerSize(*rulerSize);
    if (hasSpeedAndLabels()) {
        if (auto labelSize = ZEPPlist::string(properties, {Key::labelSize}))
            setLabelSize(*labelSize);
        if (auto labelSize = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showLabels))
            setLabelSize(*labelSize);
        if (auto speed = ZEPPlist::number(properties, {Key::speed, Key::legacySpeed}))
            setSpeed(*speed);
    }
    takeProperties(properties);
    return true;
}

void ScrollingHistoryMeter::takeProperties(const QVariantMap &) {}
