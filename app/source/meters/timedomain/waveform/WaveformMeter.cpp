/*
 * Holds the waveform's display settings and carries them to and from stored properties. Each
 * setter goes through setAndAnnounce with its own key, and takeProperties uses those same setters,
 * so a restored value is clamped and announced like one set by hand. A key that yields no value
 * leaves the current setting alone.
 */
#include "meters/timedomain/waveform/WaveformMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/window/MeterWindowController.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(WaveformMeter)
REGISTER_METER_WINDOW_SIZE(WaveformMeter, QSize(480, 240))

WaveformMeter::~WaveformMeter() = default;

bool WaveformMeter::init(ZEPErrorRef *error)
{
    if (!ScrollingHistoryMeter::init(error))
        return false;
    // Written directly rather than through the setter, so nothing is announced for it here.
    displaySeparate_ = true;
    return true;
}

void WaveformMeter::setRectified(bool rectified)
{
    setAndAnnounce(rectified_, rectified, Key::rectified);
}

void WaveformMeter::setLogarithmic(bool logarithmic)
{
    setAndAnnounce(logarithmic_, logarithmic, Key::logarithmic);
}

void WaveformMeter::setDisplaySeparate(bool separate)
{
    setAndAnnounce(displaySeparate_, separate, Key::displaySeparate);
}

void WaveformMeter::setZoom(double zoom)
{
    // std::clamp would return NaN unchanged, because both of its comparisons are false for it.
    if (std::isnan(zoom))
        return;
    setAndAnnounce(zoom_, std::clamp(zoom, minimumZoom, maximumZoom), Key::zoom);
}

QVariantMap WaveformMeter::properties() const
{
    QVariantMap properties = ScrollingHistoryMeter::properties();
    properties.insert(Key::rectified, isRectified());
    properties.insert(Key::logarithmic, isLogarithmic());
    properties.insert(Key::displaySeparate, displaySeparate_);
    properties.insert(Key::zoom, zoom());
    return properties;
}

void WaveformMeter::takeProperties(const QVariantMap &properties)
{
    if (auto rectified = ZEPPlist::boolean(properties, {Key::rectified, Key::legacyRectified}))
        setRectified(*rectified);
    if (auto logarithmic = ZEPPlist::boolean(properties, {Key::logarithmic, Key::legacyScaleType}))
        setLogarithmic(*logarithmic);
    if (auto separate = ZEPPlist::boolean(properties, {Key::displaySeparate}))
        setDisplaySeparate(*separate);
    // Applied after displaySeparate, so an older document's mode wins if both are present.
    if (auto mode = ZEPPlist::integer(properties, {Key::legacyCombineMode}))
        setDisplaySeparate(*mode == 0);
    // Rounded to float precision before clamping: 0.1 becomes about 0.1000000015.
    if (auto zoom = ZEPPlist::number(properties, {Key::zoom}))
        setZoom(double(float(*zoom)));
}
