/*
 * Keeps the dial's scale name and moves it in and out of stored settings. setScale is the one way
 * into the field: a name without a range in LUScale leaves the scale as it was, so after init a
 * range can be looked up from it. LUHistoryMeter reads the older "rangeDisplay" key through the
 * static scaleForLegacyRange as well.
 */
#include "meters/loudness/LUMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/window/MeterWindowController.h"

REGISTER_METER(LUMeter)
REGISTER_METER_WINDOW_SIZE(LUMeter, QSize(320, 132), QSizeF(320, 132))

bool LUMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    setScale(LUScale::plus9);
    return true;
}

void LUMeter::setScale(const QString &scale)
{
    if (!LUScale::rangeNamed(scale))
        return;
    setAndAnnounce(scale_, scale, Key::scale);
}

QVariantMap LUMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::scale, scale_);
    return properties;
}

std::optional<QString> LUMeter::scaleForLegacyRange(const QVariantMap &properties)
{
    const auto range = ZEPPlist::integer(properties, {Key::legacyRangeDisplay});
    if (!range)
        return std::nullopt;
    return *range != 0 ? LUScale::plus18 : LUScale::plus9;
}

bool LUMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    // The base goes first, so when it fails the scale is still the old one.
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto scale = ZEPPlist::string(properties, {Key::scale}))
        setScale(*scale);
    if (auto scale = scaleForLegacyRange(properties))
        setScale(*scale);
    return true;
}
