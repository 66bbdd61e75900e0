/*
 * Holds the display settings of the power balance meter and stores them beside the history
 * meter's. Changes go through the setters, also when a document is read, so that limits and
 * announcements apply alike.
 */
#include "meters/history/PowerBalanceMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/window/MeterWindowController.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(PowerBalanceMeter)
REGISTER_METER_WINDOW_SIZE(PowerBalanceMeter, QSize(480, 240))

bool PowerBalanceMeter::init(ZEPErrorRef *error)
{
    if (!HistoryMeter::init(error))
        return false;
    // The field itself starts as false; separate lanes become the default only here.
    setDisplaySeparate(true);
    return true;
}

void PowerBalanceMeter::setDisplaySeparate(bool separate)
{
    setAndAnnounce(displaySeparate_, separate, Key::displaySeparate);
}

void PowerBalanceMeter::setZoom(double zoom)
{
    // `std::clamp` passes NaN through, so it is refused first and the old zoom stays.
    if (std::isnan(zoom))
        return;
    // Kept in range before it is read in single precision.
    setAndAnnounce(zoom_, double(float(std::clamp(zoom, minimumZoom, maximumZoom))), Key::zoom);
}

float PowerBalanceMeter::magnification() const noexcept
{
    // Zoom 0 gives 1, 0.5 about 5.66 and 1 gives 32.
    return std::pow(32.0f, float(zoom()));
}

QVariantMap PowerBalanceMeter::properties() const
{
    QVariantMap properties = HistoryMeter::properties();
    properties.insert(Key::displaySeparate, displaySeparate_);
    properties.insert(Key::zoom, zoom());
    return properties;
}

bool PowerBalanceMeter::setProperties(const QVariantMap &properties, ZEPErrorRef *error)
{
    if (!HistoryMeter::setProperties(properties, error))
        return false;
    if (auto separate = ZEPPlist::boolean(properties, {Key::displaySeparate}))
        setDisplaySeparate(*separate);
    // Read after the newer key, so it wins when a document has both. A key that is absent leaves
    // its setting alone.
    if (auto mode = ZEPPlist::integer(properties, {Key::legacyCombineMode}))
        setDisplaySeparate(*mode == 0);
    if (auto zoom = ZEPPlist::number(properties, {Key::zoom}))
        setZoom(*zoom);
    return true;
}
