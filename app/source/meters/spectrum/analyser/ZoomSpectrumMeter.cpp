/*
 * Saves and restores the settings the zoom meters share, on top of what Meter stores itself. Both
 * directions go through the virtual range hooks, so a subclass with a further bound adds its key
 * there and leaves properties() and setProperties() alone. Restoring runs the ordinary setters,
 * then hands older meter-wide analysis values on to the traces.
 */
#include "meters/spectrum/analyser/ZoomSpectrumMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/spectrum/analyser/SpectrumAnalysisTrace.h"

void ZoomSpectrumMeter::addRangeProperties(QVariantMap &properties) const
{
    properties.insert(Key::maximumFrequency, maximumFrequency_);
    properties.insert(Key::minimumAmplitude, minimumAmplitude_);
    properties.insert(Key::maximumAmplitude, maximumAmplitude_);
}

void ZoomSpectrumMeter::readRangeProperties(const QVariantMap &properties)
{
    readNumber(properties, Key::maximumFrequency, Key::legacyMaximumFrequency,
               [this](double value) { setMaximumFrequency(value); });
    readNumber(properties, Key::minimumAmplitude, Key::legacyMinimumAmplitude,
               [this](double value) { setMinimumAmplitude(value); });
    readNumber(properties, Key::maximumAmplitude, Key::legacyMaximumAmplitude,
               [this](double value) { setMaximumAmplitude(value); });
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
    // Everything below, the base included, reads this adjusted map and not `stored`.
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    // A refusal by the base returns before any range, grid or size key is applied.
    if (!Meter::setProperties(properties, error))
        return false;
    readRangeProperties(properties);
    // Without a readable value the grid stays as it is.
    if (auto showGrid = ZEPPlist::boolean(properties, {Key::showGrid}))
        setShowGrid(*showGrid);
    readSizes(properties);
    const LegacyAnalysis legacy = legacyAnalysis(properties);
    handLegacyAnalysis<SpectrumAnalysisTrace>(legacy, [&legacy](SpectrumAnalysisTrace &trace) {
        // Traces keep their own speed unless the document held an overlap.
        if (legacy.overlap)
            trace.setSpeed(*legacy.overlap);
    });
    return true;
}
