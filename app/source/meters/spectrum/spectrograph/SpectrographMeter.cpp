/*
 * Holds the settings of a spectrum display and moves them to and from a property map. The
 * amplitude and grid setters go through setAndAnnounce, so construction, the popover and a loaded
 * document change a value by the same announced path. setProperties reads back what properties
 * writes and accepts older keys as well. Analysis values stored with the meter are passed on to
 * its traces instead of being kept here.
 */
#include "meters/spectrum/spectrograph/SpectrographMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/window/MeterWindowController.h"

REGISTER_METER(SpectrographMeter)
REGISTER_METER_WINDOW_SIZE(SpectrographMeter, QSize(640, 320))

bool SpectrographMeter::init(ZEPErrorRef *error)
{
    // The base has to succeed first: if it fails, the defaults below are not applied and the
    // amplitude bounds stay at 0.
    if (!Meter::init(error))
        return false;
    setMinimumFrequency(20);
    setMaximumFrequency(24000);
    setMinimumAmplitude(-96);
    setMaximumAmplitude(0);
    setGridType(Names::gridTypes.first());
    setLabelSize(Names::sizes.first());
    setRulerSize(Names::sizes.first());
    return true;
}

void SpectrographMeter::setGridType(const QString &gridType)
{
    setAndAnnounce(gridType_, gridType, Key::gridType);
}

QVariantMap SpectrographMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    addFrequencyRange(properties);
    properties.insert(Key::minimumAmplitude, minimumAmplitude_);
    properties.insert(Key::maximumAmplitude, maximumAmplitude_);
    properties.insert(Key::gridType, gridType_);
    properties.insert(Key::labelSize, labelSize());
    properties.insert(Key::rulerSize, rulerSize());
    return properties;
}

void SpectrographMeter::readGrid(const QVariantMap &properties)
{
    // An empty result leaves the current grid type as it is and announces nothing.
    if (auto gridType = storedGridType(properties))
        setGridType(*gridType);
}

bool SpectrographMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    // Values of the wrong type are replaced by defaults before anything reads them, so the base
    // and the readers below must be given this copy and not `stored`.
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    readFrequencyRange(properties);
    readNumber(properties, Key::minimumAmplitude, Key::legacyMinimumAmplitude,
               [this](double value) { setMinimumAmplitude(value); });
    readNumber(properties, Key::maximumAmplitude, Key::legacyMaximumAmplitude,
               [this](double value) { setMaximumAmplitude(value); });
    readGrid(properties);
    readSizes(properties);
    const LegacyAnalysis legacy = legacyAnalysis(properties);
    handLegacyAnalysis<SpectrographMeterTrace>(legacy, [&legacy](SpectrographMeterTrace &trace) {
        if (legacy.interpolation)
            trace.setInterpolation(*legacy.interpolation);
        // An overlap of 0.5 becomes a speed of (0.5 + 1) * 0.5 = 0.75, worked out in single
        // precision; with no stored overlap the trace keeps its speed.
        if (legacy.overlap)
            trace.setSpeed(double((float(*legacy.overlap) + 1.0f) * 0.5f));
    });
    return true;
}
