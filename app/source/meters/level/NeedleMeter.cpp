/*
 * Holds the settings a needle meter adds to a plain meter, its calibration and label size, and
 * stores and restores them with the base settings. It also turns older label keys into a label
 * size and computes the reading a needle shows.
 */
#include "meters/level/NeedleMeter.h"

#include "foundation/ZEPPropertyList.h"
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
    const double old = calibration_;
    calibration_ = calibration;
    didChangeValue(QStringLiteral("calibration"), old, calibration);
}

void NeedleMeter::setLabelSize(const QString &labelSize)
{
    const QString old = labelSize_;
    labelSize_ = labelSize;
    didChangeValue(QStringLiteral("labelSize"), old, labelSize);
}

QVariantMap NeedleMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(QStringLiteral("calibration"), calibration_);
    properties.insert(QStringLiteral("labelSize"), labelSize_);
    return properties;
}

// Values of the wrong type are replaced by defaults before anything reads them. If the base class
// refuses the map, this class's own settings stay untouched. The older label keys come last and
// override "labelSize".
bool NeedleMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto calibration = ZEPPlist::number(properties, {QStringLiteral("calibration"), QStringLiteral("Calibration")}))
        setCalibration(*calibration);
    if (auto labelSize = ZEPPlist::string(properties, {QStringLiteral("labelSize")}))
        setLabelSize(*labelSize);
    readLegacyLabels(properties);
    return true;
}

// Without "showLabels" nothing changes, and false means "none". If it is true, the text size
// decides: 9, 10 and 12 become small, medium and large, while another size or none keeps the
// current setting.
void NeedleMeter::readLegacyLabels(const QVariantMap &properties)
{
    const auto shown = ZEPPlist::boolean(properties, {QStringLiteral("showLabels")});
    if (!shown)
        return;
    if (!*shown) {
        setLabelSize(QStringLiteral("none"));
        return;
    }
    const auto textSize = ZEPPlist::number(properties, {QStringLiteral("textSize")});
    if (!textSize)
        return;
    if (*textSize == 9)
        setLabelSize(QStringLiteral("small"));
    else if (*textSize == 10)
        setLabelSize(QStringLiteral("medium"));
    else if (*textSize == 12)
        setLabelSize(QStringLiteral("large"));
}

// Decibels relative to the calibration: a trace value of 0.1 is -20, so with a calibration of -20
// the dial reads 0. A value of 0 gives minus infinity, which
// NeedleDialViewController::valueOnScale() brings to the low end.
float NeedleMeter::dialValue(float traceValue, double calibration) noexcept
{
    return float(20.0 * std::log10(double(traceValue)) - calibration);
}
