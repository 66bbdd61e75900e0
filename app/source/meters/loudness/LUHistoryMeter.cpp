#include "meters/loudness/LUHistoryMeter.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/loudness/LUMeter.h"
#include "meters/measure/LegacySizeKeys.h"
#include "meters/model/MeterFunctions.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/window/MeterWindowController.h"

#include <cmath>

REGISTER_METER(LUHistoryMeter)
REGISTER_METER_WINDOW_SIZE(LUHistoryMeter, QSize(540, 320))

bool LUHistoryMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    setShowGrid(true);
    setRulerSize(Names::rulerSizes.first());
    setScale(LUScale::plus9);
    return true;
}

void LUHistoryMeter::setShowGrid(bool showGrid)
{
    setAndAnnounce(showGrid_, showGrid, Key::showGrid);
}

void LUHistoryMeter::setRulerSize(const QString &rulerSize)
{
    setAndAnnounce(rulerSize_, rulerSize, Key::rulerSize);
}

void LUHistoryMeter::setScale(const QString &scale)
{
    if (!LUScale::rangeNamed(scale))
        return;
    setAndAnnounce(scale_, scale, Key::scale);
}

void LUHistoryMeter::setWidth(double width)
{
    if (!std::isfinite(width))
        return;
    setAndAnnounce(width_, width, Key::width, Announce::ifChanged);
}

QVariantMap LUHistoryMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::showGrid, showGrid_);
    properties.insert(Key::rulerSize, rulerSize_);
    properties.insert(Key::scale, scale_);
    return properties;
}

bool LUHistoryMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto showGrid = ZEPPlist::boolean(properties, {Key::showGrid}))
        setShowGrid(*showGrid);
    if (auto rulerSize = ZEPPlist::string(properties, {Key::rulerSize}))
        setRulerSize(*rulerSize);
    if (auto rulerSize = LegacySizeKeys::sizeName(properties, Key::legacyShowRulers))
        setRulerSize(*rulerSize);
    if (auto scale = ZEPPlist::string(properties, {Key::scale}))
        setScale(*scale);
    if (auto scale = LUMeter::scaleForLegacyRange(properties))
        setScale(*scale);
    return true;
}
