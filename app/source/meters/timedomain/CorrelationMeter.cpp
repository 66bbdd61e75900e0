/*
 * Keeps the display settings of a correlation history and the speed at which it scrolls. The
 * setters bring a value into range where needed and pass it to setAndAnnounce. The speed and
 * history length are atomics, so another thread can read them while the main thread sets them; the
 * other settings are plain fields. Loading applies the current keys first and the older size and
 * orientation keys after them, so the older ones win when both are present.
 */
#include "meters/timedomain/CorrelationMeter.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/measure/LegacySizeKeys.h"
#include "meters/model/HistoryEntries.h"
#include "meters/settings/MeterSettingsDefaults.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(CorrelationMeter)

CorrelationMeter::~CorrelationMeter() = default;

bool CorrelationMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    // Written straight to the fields, so unlike the setters this announces nothing. The speed and
    // history length keep their initial 0.
    showGrid_ = true;
    rulerSize_ = QStringLiteral("none");
    labelSize_ = QStringLiteral("none");
    return true;
}

void CorrelationMeter::setShowGrid(bool show)
{
    setAndAnnounce(showGrid_, show, Key::showGrid);
}

void CorrelationMeter::setRulerSize(const QString &size)
{
    setAndAnnounce(rulerSize_, size, Key::rulerSize);
}

void CorrelationMeter::setLabelSize(const QString &size)
{
    setAndAnnounce(labelSize_, size, Key::labelSize);
}

void CorrelationMeter::setVertical(bool vertical)
{
    setAndAnnounce(vertical_, vertical, Key::vertical);
}

void CorrelationMeter::setSpeed(double speed)
{
    setAndAnnounce(speed_, HistoryEntries::speedWithinRange(speed), Key::speed);
}

void CorrelationMeter::setHistoryLength(double length)
{
    // Infinity, NaN and negative lengths all become 0. The finite test has to come first, since
    // without it an infinite length would pass through std::max unchanged.
    setAndAnnounce(historyLength_, std::isfinite(length) ? std::max(length, 0.0) : 0.0, Key::historyLength);
}

quint64 CorrelationMeter::framesPerEntry() const noexcept
{
    return HistoryEntries::framesPerEntry(speed());
}

QVariantMap CorrelationMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::showGrid, showGrid_);
    properties.insert(Key::rulerSize, rulerSize_);
    properties.insert(Key::labelSize, labelSize_);
    properties.insert(Key::vertical, vertical_);
    properties.insert(Key::speed, speed());
    return properties;
}

bool CorrelationMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    // The base and the reads below use this copy, in which values of the wrong type have given way
    // to defaults.
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto show = ZEPPlist::boolean(properties, {Key::showGrid}))
        setShowGrid(*show);
    if (auto size = ZEPPlist::string(properties, {Key::rulerSize}))
        setRulerSize(*size);
    // Comes after rulerSize on purpose: a size derived from the older keys replaces the one just
    // set. The labels below follow the same order.
    if (auto size = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showRulers))
        setRulerSize(*size);
    if (auto size = ZEPPlist::string(properties, {Key::labelSize}))
        setLabelSize(*size);
    if (auto size = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showLabels))
        setLabelSize(*size);
    if (auto vertical = ZEPPlist::boolean(properties, {Key::vertical}))
        setVertical(*vertical);
    // The older flag means horizontal, hence the negation: a stored false sets vertical to true,
    // even if "isVertical" had just set it to false.
    if (auto horizontal = ZEPPlist::boolean(properties, {Key::legacyOrientation}))
        setVertical(!*horizontal);
    // The detour through float rounds to single precision, so a stored 0.1 arrives as about
    // 0.10000000149 before setSpeed limits it.
    if (auto speed = ZEPPlist::number(properties, {Key::speed, Key::legacySpeed}))
        setSpeed(double(float(*speed)));
    return true;
}
