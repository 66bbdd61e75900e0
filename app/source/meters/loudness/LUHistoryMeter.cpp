/*
 * Keeps the scale name of the loudness history and stores it beside the scrolling meter's
 * settings. Construction and loading both go through setScale, so after a successful init the
 * field holds one of the two known names.
 */
#include "meters/loudness/LUHistoryMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/loudness/LUMeter.h"
#include "meters/model/MeterFunctions.h"
#include "meters/window/MeterWindowController.h"

REGISTER_METER(LUHistoryMeter)
REGISTER_METER_WINDOW_SIZE(LUHistoryMeter, QSize(540, 320))

bool LUHistoryMeter::init(ZEPErrorRef *error)
{
    if (!ScrollingHistoryMeter::init(error))
        return false;
    setScale(LUScale::plus9);
    return true;
}

void LUHistoryMeter::setScale(const QString &scale)
{
    if (!LUScale::rangeNamed(scale))
        return;
    setAndAnnounce(scale_, scale, Key::scale);
}

QVariantMap LUHistoryMeter::properties() const
{
    QVariantMap properties = ScrollingHistoryMeter::properties();
    properties.insert(Key::scale, scale_);
    return properties;
}

void LUHistoryMeter::takeProperties(const QVariantMap &properties)
{
    if (auto scale = ZEPPlist::string(properties, {Key::scale}))
        setScale(*scale);
    // Must come after the plain key: with "scale" plus9 and "rangeDisplay" 1 the meter ends on
    // plus18.
    if (auto scale = LUMeter::scaleForLegacyRange(properties))
        setScale(*scale);
}
