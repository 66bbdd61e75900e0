/*
 * Sets up, stores and restores the settings the transfer meters share, calling each kind's hooks
 * for its own keys. init() and setProperties() run the base step first and stop when it fails,
 * before any setting of this class is touched.
 */
#include "meters/transfer/TransferMeter.h"

#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/transfer/TransferMeterTrace.h"

bool TransferMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    setMinimumFrequency(20);
    setMaximumFrequency(24000);
    setGridType(Names::gridTypes.first());
    setLabelSize(Names::sizes.first());
    setRulerSize(Names::sizes.first());
    return true;
}

void TransferMeter::setGridType(const QString &gridType)
{
    setAndAnnounce(gridType_, gridType, Key::gridType);
}

QVariantMap TransferMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    addFrequencyRange(properties);
    // The grid type and sizes are inserted after the kind's keys, so a kind reusing one of those
    // names would have its value replaced.
    addKindProperties(properties);
    properties.insert(Key::gridType, gridType_);
    properties.insert(Key::labelSize, labelSize());
    properties.insert(Key::rulerSize, rulerSize());
    return properties;
}

bool TransferMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    // Everything below reads this adjusted map, not the stored one.
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    readFrequencyRange(properties);
    setKindProperties(properties);
    // Without a stored grid type the current one stays.
    if (auto gridType = storedGridType(properties))
        setGridType(*gridType);
    readSizes(properties);
    // Has to follow Meter::setProperties(), which reads the traces. A meter-wide value that is
    // present replaces each trace's own; an absent one leaves it alone.
    const LegacyAnalysis legacy = legacyAnalysis(properties);
    forEachTrace<TransferMeterTrace>([&legacy](TransferMeterTrace &trace) {
        if (legacy.windowType)
            trace.setWindowType(*legacy.windowType);
        if (legacy.resolution)
            trace.setResolution(*legacy.resolution);
        if (legacy.interpolation)
            trace.setInterpolation(*legacy.interpolation);
        if (legacy.overlap)
            trace.setSpeed(*legacy.overlap);
    });
    return true;
}
