/*
 * Holds the calibration and label size of a needle meter and carries them to and from its stored
 * properties. Loading uses the same setters as editing, so a stored calibration that is not finite
 * is refused too and the earlier value stays. A key that is not found leaves its setting
 * unchanged.
 */
#include "meters/level/needle/NeedleMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacySizeKeys.h"
#include "meters/settings/MeterSettingsDefaults.h"

#include <cmath>

bool NeedleMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    setLabelSize(QStringLiteral("none"));
    return true;
}

void NeedleMeter::setCalibration(double calibration)
{
    // Every needle angle is computed from it: only a finite level will do.
    if (!std::isfinite(calibration))
        return;
    setAndAnnounce(calibration_, calibration, Key::calibration);
}

void NeedleMeter::setLabelSize(const QString &labelSize)
{
    setAndAnnounce(labelSize_, labelSize, Key::labelSize);
}

QVariantMap NeedleMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::calibration, calibration_);
    properties.insert(Key::labelSize, labelSize_);
    return properties;
}

bool NeedleMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto calibration = ZEPPlist::number(properties, {Key::calibration, Key::legacyCalibration}))
        setCalibration(*calibration);
    if (auto labelSize = ZEPPlist::string(properties, {Key::labelSize}))
        setLabelSize(*labelSize);
    // Read last, so that a size found under the older keys replaces the one just set from
    // labelSize.
    readLegacyLabels(properties);
    return true;
}

void NeedleMeter::readLegacyLabels(const QVariantMap &properties)
{
    if (auto size = LegacySizeKeys::sizeName(properties, Key::legacyShowLabels))
        setLabelSize(*size);
}

float NeedleMeter::dialValue(float traceValue, double calibration) noexcept
{
    // An amplitude of 0.1 is -20 dB, which reads -2 with a calibration of -18. The sum is done in
    // double and narrowed once at the end.
    return float(20.0 * std::log10(double(traceValue)) - calibration);
}
