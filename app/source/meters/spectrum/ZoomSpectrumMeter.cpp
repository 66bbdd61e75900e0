/*
 * Keeps the frequency limit, amplitude range and grid switch of a zoomed spectrum and moves them
 * to and from stored properties. Loading runs in a fixed order: the base first, then the range,
 * grid and sizes, and last the older analysis settings, which are passed on to each
 * SpectrumAnalysisTrace. Range reading and writing are virtual, so a derived meter can put its own
 * range keys in the same place.
 */
#include "meters/spectrum/ZoomSpectrumMeter.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/spectrum/SpectrumAnalysisTrace.h"

void ZoomSpectrumMeter::setMaximumFrequency(double frequency)
{
    // The frequency is clamped and NaN is ignored, unlike the amplitudes, which are taken as
    // given.
    if (auto held = heldFrequency(frequency))
        setAndAnnounce(maximumFrequency_, *held, Key::maximumFrequency);
}

void ZoomSpectrumMeter::setMinimumAmplitude(double amplitude)
{
    setAndAnnounce(minimumAmplitude_, amplitude, Key::minimumAmplitude);
}

void ZoomSpectrumMeter::setMaximumAmplitude(double amplitude)
{
    setAndAnnounce(maximumAmplitude_, amplitude, Key::maximumAmplitude);
}

void ZoomSpectrumMeter::setShowGrid(bool showGrid)
{
    setAndAnnounce(showGrid_, showGrid, Key::showGrid);
}

void ZoomSpectrumMeter::addRangeProperties(QVariantMap &properties) const
{
    properties.insert(Key::maximumFrequency, maximumFrequency_);
    properties.insert(Key::minimumAmplitude, minimumAmplitude_);
    properties.insert(Key::maximumAmplitude, maximumAmplitude_);
}

void ZoomSpectrumMeter::readRangeProperties(const QVariantMap &properties)
{
    if (auto frequency = storedNumber(properties, Key::maximumFrequency, Key::legacyMaximumFrequency))
        setMaximumFrequency(*frequency);
    // The limits are set one at a time and aren't compared. Going from -120..-80 to -40..0, the
    // minimum is briefly above the maximum, so a listener must cope with that state.
    if (auto amplitude = storedNumber(properties, Key::minimumAmplitude, Key::legacyMinimumAmplitude))
        setMinimumAmplitude(*amplitude);
    if (auto amplitude = storedNumber(properties, Key::maximumAmplitude, Key::legacyMaximumAmplitude))
        setMaximumAmplitude(*amplitude);
}

QVariantMap ZoomSpectrumMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    addRangeProperties(properties);
    properties.insert(Key::showGrid, showGrid_);
    properties.insert(Key::labelSize, labelSize());
    properties.insert(Key::rulerSize, rulerSize());
    return properties;
}

bool ZoomSpectrumMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    // Everything below, the base included, reads this converted map and not the stored one.
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    // A refusal by the base returns before any of this meter's own settings are touched.
    if (!Meter::setProperties(properties, error))
        return false;
    readRangeProperties(properties);
    if (auto showGrid = ZEPPlist::boolean(properties, {Key::showGrid}))
        setShowGrid(*showGrid);
    readSizes(properties);
    const LegacyAnalysis legacy = legacyAnalysis(properties);
    // Runs after the base has read its properties, so these older values are the last to reach the
    // traces. Settings absent from the document are skipped and leave each trace as it is.
    forEachTrace<SpectrumAnalysisTrace>([&legacy](SpectrumAnalysisTrace &trace) {
        if (legacy.windowType)
            trace.setWindowType(*legacy.windowType);
        if (legacy.resolution)
            trace.setResolution(*legacy.resolution);
        if (legacy.weighting)
            trace.setWeighting(*legacy.weighting);
        if (legacy.overlap)
            trace.setSpeed(*legacy.overlap);
    });
    return true;
}
