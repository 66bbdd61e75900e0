/*
 * Holds the axis bounds, grid type and sizes of a spectrum analyser and moves them in and out of a
 * property map. The frequency, amplitude and grid setters pass each value to setAndAnnounce with
 * its key, and init() and setProperties() go through these same setters. properties() writes the
 * current keys, while setProperties() also understands the legacy ones and hands legacy analysis
 * settings found in the meter's map down to its traces.
 */
#include "meters/spectrum/SpectrographMeter.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/spectrum/SpectrographMeterTrace.h"

REGISTER_METER(SpectrographMeter)

bool SpectrographMeter::init(ZEPErrorRef *error)
{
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

void SpectrographMeter::setMinimumFrequency(double frequency)
{
    // heldFrequency may return nothing; the old bound then stays and no change is announced. The
    // two bounds are not compared with each other here, so either can be set first.
    if (auto held = heldFrequency(frequency))
        setAndAnnounce(minimumFrequency_, *held, Key::minimumFrequency);
}

void SpectrographMeter::setMaximumFrequency(double frequency)
{
    if (auto held = heldFrequency(frequency))
        setAndAnnounce(maximumFrequency_, *held, Key::maximumFrequency);
}

void SpectrographMeter::setMinimumAmplitude(double amplitude)
{
    setAndAnnounce(minimumAmplitude_, amplitude, Key::minimumAmplitude);
}

void SpectrographMeter::setMaximumAmplitude(double amplitude)
{
    setAndAnnounce(maximumAmplitude_, amplitude, Key::maximumAmplitude);
}

void SpectrographMeter::setGridType(const QString &gridType)
{
    setAndAnnounce(gridType_, gridType, Key::gridType);
}

QVariantMap SpectrographMeter::properties() const
{
    // Starts from the base's entries; an insert under a key already present would replace the
    // base's value.
    QVariantMap properties = Meter::properties();
    properties.insert(Key::minimumFrequency, minimumFrequency_);
    properties.insert(Key::maximumFrequency, maximumFrequency_);
    properties.insert(Key::minimumAmplitude, minimumAmplitude_);
    properties.insert(Key::maximumAmplitude, maximumAmplitude_);
    properties.insert(Key::gridType, gridType_);
    properties.insert(Key::labelSize, labelSize());
    properties.insert(Key::rulerSize, rulerSize());
    return properties;
}

// Reads the current key first and the legacy pair after it, so a map holding both ends with the
// legacy choice. Without the legacy show flag the legacy grid code is ignored.
void SpectrographMeter::readGrid(const QVariantMap &properties)
{
    if (auto gridType = ZEPPlist::string(properties, {Key::gridType}))
        setGridType(*gridType);
    const auto shown = ZEPPlist::boolean(properties, {Key::legacyShowGrid});
    if (!shown)
        return;
    if (!*shown) {
        setGridType(Names::gridTypes.last());
        return;
    }
    // A missing code counts as 0, the first grid type. The last type is left out of the range
    // because only a false show flag selects it; a code outside the range keeps the type set so
    // far.
    const qint64 code = ZEPPlist::integer(properties, {Key::legacyGridType}).value_or(0);
    if (code >= 0 && code < Names::gridTypes.size() - 1)
        setGridType(Names::gridTypes[qsizetype(code)]);
}

bool SpectrographMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    // Must come before any reading: the base and all the readers below use this corrected map, not
    // `stored`.
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto frequency = storedNumber(properties, Key::minimumFrequency, Key::legacyMinimumFrequency))
        setMinimumFrequency(*frequency);
    if (auto frequency = storedNumber(properties, Key::maximumFrequency, Key::legacyMaximumFrequency))
        setMaximumFrequency(*frequency);
    if (auto amplitude = storedNumber(properties, Key::minimumAmplitude, Key::legacyMinimumAmplitude))
        setMinimumAmplitude(*amplitude);
    if (auto amplitude = storedNumber(properties, Key::maximumAmplitude, Key::legacyMaximumAmplitude))
        setMaximumAmplitude(*amplitude);
    readGrid(properties);
    readSizes(properties);
    const LegacyAnalysis legacy = legacyAnalysis(properties);
    forEachTrace<SpectrographMeterTrace>([&legacy](SpectrographMeterTrace &trace) {
        if (legacy.windowType)
            trace.setWindowType(*legacy.windowType);
        if (legacy.resolution)
            trace.setResolution(*legacy.resolution);
        if (legacy.interpolation)
            trace.setInterpolation(*legacy.interpolation);
        if (legacy.weighting)
            trace.setWeighting(*legacy.weighting);
        // Maps a legacy overlap from -1 to 1 onto a speed from 0 to 1: -1 gives 0, 0 gives 0.5 and
        // 0.5 gives (0.5 + 1) * 0.5 = 0.75.
        if (legacy.overlap)
            trace.setSpeed(double((float(*legacy.overlap) + 1.0f) * 0.5f));
    });
    return true;
}
