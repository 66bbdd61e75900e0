/*
 * Holds the settings the spectrogram's traces and layers draw from, and stores and restores them.
 * Values pass through the setters, which bring them into range before announcing them, so
 * observers see the held value and not the one asked for. Restoring runs the base class first,
 * then this class's own keys, then hands older meter-wide analysis settings on to the traces.
 */
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/window/MeterWindowController.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(SpectrogramMeter)
REGISTER_METER_WINDOW_SIZE(SpectrogramMeter, QSize(640, 320))

bool SpectrogramMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    setMinimumFrequency(20);
    setMaximumFrequency(24000);
    setShowGrid(true);
    setLabelSize(Names::sizes.first());
    setRulerSize(Names::sizes.first());
    return true;
}

void SpectrogramMeter::setSpeed(double speed)
{
    // std::clamp would let not-a-number through, since its comparisons with it are false.
    if (std::isnan(speed))
        return;
    setAndAnnounce(speed_, std::clamp(speed, minimumSpeed, maximumSpeed), Key::speed);
}

void SpectrogramMeter::setWidth(double width)
{
    // The comparison is false for not-a-number too, so that becomes 0 like a negative width.
    setAndAnnounce(width_, width > 0 ? width : 0.0, Key::width);
}

quint64 SpectrogramMeter::samplesPerPoint(double speed) noexcept
{
    const double held = std::isnan(speed) ? 0.0 : std::clamp(speed, minimumSpeed, maximumSpeed);
    // One step of speed halves the samples above 0 and quadruples them below: speed 1 gives 256,
    // speed 0 gives 512, speed -1 gives 2048. The limits give 1 at speed 9 and 131072 at speed -4,
    // so the result is never 0.
    const double samples = held > 0 ? 512.0 / std::pow(2.0, held) : 512.0 * std::pow(4.0, -held);
    return quint64(std::trunc(samples));
}

QVariantMap SpectrogramMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    addFrequencyRange(properties);
    properties.insert(Key::speed, speed_);
    properties.insert(Key::showGrid, showGrid_);
    properties.insert(Key::labelSize, labelSize());
    properties.insert(Key::rulerSize, rulerSize());
    return properties;
}

bool SpectrogramMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    readFrequencyRange(properties);
    readNumber(properties, Key::speed, Key::legacySpeed, [this](double value) { setSpeed(value); });
    if (auto showGrid = ZEPPlist::boolean(properties, {Key::showGrid}))
        setShowGrid(*showGrid);
    readSizes(properties);
    const LegacyAnalysis legacy = legacyAnalysis(properties);
    // An older document may lack the interpolation; the trace then keeps the one it has.
    handLegacyAnalysis<SpectrogramMeterTrace>(legacy, [&legacy](SpectrogramMeterTrace &trace) {
        if (legacy.interpolation)
            trace.setInterpolation(*legacy.interpolation);
    });
    return true;
}
