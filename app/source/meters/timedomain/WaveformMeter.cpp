/*
 * Holds the scrolling waveform's settings, limits them and converts them to and from stored
 * property maps. Setters take the value into range and hand it to setAndAnnounce with its key;
 * setProperties goes through the same setters, so stored values cannot get round the limits. The
 * settings kept in atomics can be read from another thread with relaxed loads, which promise no
 * order between two settings. The plain members, such as the sizes and the grid flag, belong to
 * the main thread.
 */
#include "meters/timedomain/WaveformMeter.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/measure/LegacySizeKeys.h"
#include "meters/model/HistoryEntries.h"
#include "meters/settings/MeterSettingsDefaults.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(WaveformMeter)

WaveformMeter::~WaveformMeter() = default;

bool WaveformMeter::init(ZEPErrorRef *error)
{
    // Runs first, and a failure leaves the fields below untouched. They are then assigned
    // directly, without an announcement.
    if (!Meter::init(error))
        return false;
    showGrid_ = true;
    rulerSize_ = QStringLiteral("none");
    labelSize_ = QStringLiteral("none");
    displaySeparate_ = true;
    return true;
}

void WaveformMeter::setShowGrid(bool show)
{
    setAndAnnounce(showGrid_, show, Key::showGrid);
}

void WaveformMeter::setRulerSize(const QString &size)
{
    setAndAnnounce(rulerSize_, size, Key::rulerSize);
}

void WaveformMeter::setLabelSize(const QString &size)
{
    setAndAnnounce(labelSize_, size, Key::labelSize);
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

void WaveformMeter::setSpeed(double speed)
{
    setAndAnnounce(speed_, HistoryEntries::speedWithinRange(speed), Key::speed);
}

void WaveformMeter::setZoom(double zoom)
{
    // std::clamp would let NaN through, because its comparisons are all false, so NaN is dropped
    // and the old zoom stays. Infinity is clamped: it becomes 2, a magnification of 32^2 = 1024.
    if (std::isnan(zoom))
        return;
    setAndAnnounce(zoom_, std::clamp(zoom, minimumZoom, maximumZoom), Key::zoom);
}

void WaveformMeter::setWidth(double width)
{
    // Negative, infinite and NaN widths all become 0, so readers on the render thread get a finite
    // count of columns.
    setAndAnnounce(width_, std::isfinite(width) ? std::max(width, 0.0) : 0.0, Key::width);
}

quint64 WaveformMeter::framesPerEntry() const noexcept
{
    return HistoryEntries::framesPerEntry(speed());
}

// Writes the current keys only, so settings loaded under older names are stored under the new
// ones. The width is left out because the view sets it again at each layout.
QVariantMap WaveformMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::showGrid, showGrid_);
    properties.insert(Key::rulerSize, rulerSize_);
    properties.insert(Key::labelSize, labelSize_);
    properties.insert(Key::rectified, isRectified());
    properties.insert(Key::logarithmic, isLogarithmic());
    properties.insert(Key::displaySeparate, displaySeparate_);
    properties.insert(Key::speed, speed());
    properties.insert(Key::zoom, zoom());
    return properties;
}

bool WaveformMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    // A failing base returns before any of the waveform's own settings change.
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto show = ZEPPlist::boolean(properties, {Key::showGrid}))
        setShowGrid(*show);
    if (auto size = ZEPPlist::string(properties, {Key::rulerSize}))
        setRulerSize(*size);
    // The older switches come after the newer size keys, so a size they yield is the one that
    // stays.
    if (auto size = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showRulers))
        setRulerSize(*size);
    if (auto size = ZEPPlist::string(properties, {Key::labelSize}))
        setLabelSize(*size);
    if (auto size = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showLabels))
        setLabelSize(*size);
    if (auto rectified = ZEPPlist::boolean(properties, {Key::rectified, Key::legacyRectified}))
        setRectified(*rectified);
    if (auto logarithmic = ZEPPlist::boolean(properties, {Key::logarithmic, Key::legacyScaleType}))
        setLogarithmic(*logarithmic);
    if (auto separate = ZEPPlist::boolean(properties, {Key::displaySeparate}))
        setDisplaySeparate(*separate);
    // The older mode also comes after its successor and wins when present: 0 gives separate lanes,
    // 1 or any other number overlays the traces.
    if (auto mode = ZEPPlist::integer(properties, {Key::legacyCombineMode}))
        setDisplaySeparate(*mode == 0);
    // Rounded to single precision before the setter limits it, as is the zoom below.
    if (auto speed = ZEPPlist::number(properties, {Key::speed, Key::legacySpeed}))
        setSpeed(double(float(*speed)));
    if (auto zoom = ZEPPlist::number(properties, {Key::zoom}))
        setZoom(double(float(*zoom)));
    return true;
}
