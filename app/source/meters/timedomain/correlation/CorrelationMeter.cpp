/*
 * Holds the correlation history's own settings and announces changes under their keys; orientation
 * is stored with the properties and the history length is left out of them.
 */
#include "meters/timedomain/correlation/CorrelationMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/window/MeterWindowController.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(CorrelationMeter)
REGISTER_METER_WINDOW_SIZE(CorrelationMeter, QSize(480, 240))

CorrelationMeter::~CorrelationMeter() = default;

void CorrelationMeter::setVertical(bool vertical)
{
    setAndAnnounce(vertical_, vertical, Key::vertical);
}

void CorrelationMeter::setHistoryLength(double length)
{
    // The length is kept finite and not negative for the traces that read it: -5, NaN and infinity
    // all become 0, while 480 stays 480.
    setAndAnnounce(historyLength_, std::isfinite(length) ? std::max(length, 0.0) : 0.0, Key::historyLength);
}

QVariantMap CorrelationMeter::properties() const
{
    QVariantMap properties = ScrollingHistoryMeter::properties();
    properties.insert(Key::vertical, vertical_);
    return properties;
}

void CorrelationMeter::takeProperties(const QVariantMap &properties)
{
    if (auto vertical = ZEPPlist::boolean(properties, {Key::vertical}))
        setVertical(*vertical);
    if (auto horizontal = ZEPPlist::boolean(properties, {Key::legacyOrientation}))
        setVertical(!*horizontal);
}
