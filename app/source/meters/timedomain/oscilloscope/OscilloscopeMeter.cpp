/*
 * Keeps the oscilloscope's shared settings, converts them to and from a stored property map, and
 * decides the order in which the traces analyse a block. Stored values pass through the same
 * setters as live changes, so a document gets the same clamping and NaN checks as a slider.
 * Numeric and trigger settings lie in relaxed atomics, from which the traces read them during
 * analysis. For each block analyzeTraces clears the sync cursor, runs the flagged trace and then
 * the others, so that a cursor the flagged trace sets is there when the rest need it.
 */
#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacySizeKeys.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTrace.h"
#include "meters/window/MeterWindowController.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(OscilloscopeMeter)
REGISTER_METER_WINDOW_SIZE(OscilloscopeMeter, QSize(480, 384))

OscilloscopeMeter::~OscilloscopeMeter() = default;

bool OscilloscopeMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    // The first menu name is "time". The three names are assigned directly instead of through the
    // setters, so construction announces no change.
    gridType_ = Names::gridTypes.first();
    labelSize_ = QStringLiteral("none");
    rulerSize_ = QStringLiteral("none");
    return true;
}

void OscilloscopeMeter::setGridType(const QString &gridType)
{
    setAndAnnounce(gridType_, gridType, Key::gridType);
}

void OscilloscopeMeter::setLabelSize(const QString &labelSize)
{
    setAndAnnounce(labelSize_, labelSize, Key::labelSize);
}

void OscilloscopeMeter::setRulerSize(const QString &rulerSize)
{
    setAndAnnounce(rulerSize_, rulerSize, Key::rulerSize);
}

void OscilloscopeMeter::setDisplaySeparate(bool separate)
{
    setAndAnnounce(displaySeparate_, separate, Key::displaySeparate);
}

void OscilloscopeMeter::setZoomHorizontal(double zoom)
{
    // std::clamp hands NaN back unchanged, since every comparison with it is false, so it has to
    // be turned away before the clamp. Infinities need no check: they end at the nearer limit.
    if (std::isnan(zoom))
        return;
    setAndAnnounce(zoomHorizontal_, std::clamp(zoom, minimumZoomHorizontal, maximumZoomHorizontal),
                   Key::zoomHorizontal);
}

void OscilloscopeMeter::setZoomVertical(double zoom)
{
    if (std::isnan(zoom))
        return;
    setAndAnnounce(zoomVertical_, std::clamp(zoom, minimumZoomVertical, maximumZoomVertical), Key::zoomVertical);
}

void OscilloscopeMeter::setTriggerEnabled(bool enabled)
{
    setAndAnnounce(triggerEnabled_, enabled, Key::triggerEnabled);
}

void OscilloscopeMeter::setTriggerThreshold(float threshold)
{
    if (std::isnan(threshold))
        return;
    setAndAnnounce(triggerThreshold_, std::clamp(threshold, -1.0f, 1.0f), Key::triggerThreshold);
}

void OscilloscopeMeter::setTriggerDown(bool down)
{
    setAndAnnounce(triggerDown_, down, Key::triggerDown);
}

void OscilloscopeMeter::setWidth(double width)
{
    // Infinity becomes 0 here, not the widest window; the upper limit is applied only in
    // framesPerWindow.
    const double frames = std::isfinite(width) ? std::max(width, 0.0) : 0.0;
    setAndAnnounce(width_, frames, Key::width, Announce::ifChanged);
}

quint64 OscilloscopeMeter::framesPerWindow() const noexcept
{
    // Clamped in double precision: the conversion of a larger value is undefined.
    return quint64(std::min(width(), double(maximumWindowFrames)));
}

OscilloscopeMeterTrace *OscilloscopeMeter::firstFlaggedTrace() const noexcept
{
    // Traces of another class fail the cast and are passed over. If several are flagged, the one
    // earliest in the list wins.
    for (const auto &entry : traces())
        if (auto *trace = dynamic_cast<OscilloscopeMeterTrace *>(entry.get()); trace && trace->isTriggerSyncMaster())
            return trace;
    return nullptr;
}

std::shared_ptr<OscilloscopeMeterTrace> OscilloscopeMeter::triggerSyncMaster() const
{
    // The search yields a plain pointer, so the trace is looked up again by its index to get a
    // pointer that shares ownership. The static cast is enough, as firstFlaggedTrace has already
    // checked the class.
    OscilloscopeMeterTrace *master = firstFlaggedTrace();
    return master ? std::static_pointer_cast<OscilloscopeMeterTrace>(
               objectInTracesAtIndex(quint64(indexOfObjectInTraces(master))))
                  : nullptr;
}

void OscilloscopeMeter::setTriggerSyncMaster(const OscilloscopeMeterTrace *master)
{
    // The flags change one after another in list order: moving the flag to an earlier trace leaves
    // two set for a moment, moving it to a later one leaves none. Readers going through
    // firstFlaggedTrace then get the earlier trace or null.
    for (const auto &entry : traces())
        if (auto *trace = dynamic_cast<OscilloscopeMeterTrace *>(entry.get()))
            trace->setTriggerSyncMaster(trace == master);
}

void OscilloscopeMeter::analyzeTraces(const ZEPAudioBufferList &buffer) noexcept
{
    // Must come before any analysis, or the traces would take last block's position for this one.
    // It stays unset when no trace is flagged or the flagged one is disabled.
    setTriggerSyncCursor(unsetSyncCursor);
    MeterTrace *master = firstFlaggedTrace();
    if (master && master->isEnabled())
        master->analyze(buffer);
    // Without a flagged trace `master` is null and equals no entry, so this loop alone covers
    // every enabled trace.
    for (const auto &trace : traces())
        if (trace.get() != master && trace->isEnabled())
            trace->analyze(buffer);
}

QVariantMap OscilloscopeMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::gridType, gridType_);
    properties.insert(Key::labelSize, labelSize_);
    properties.insert(Key::rulerSize, rulerSize_);
    properties.insert(Key::displaySeparate, displaySeparate_);
    properties.insert(Key::zoomHorizontal, zoomHorizontal());
    properties.insert(Key::zoomVertical, zoomVertical());
    properties.insert(Key::triggerEnabled, isTriggerEnabled());
    // Widening a float to double is exact, so the narrowing in setProperties restores the same
    // threshold.
    properties.insert(Key::triggerThreshold, double(triggerThreshold()));
    properties.insert(Key::triggerDown, isTriggerDown());
    return properties;
}

void OscilloscopeMeter::readLegacyGrid(const QVariantMap &properties)
{
    // Without "showGrid" the grid type read before stays, and "horizontalRulerUnits" counts only
    // when "showGrid" is true.
    const auto shown = ZEPPlist::boolean(properties, {Key::legacyShowGrid});
    if (!shown)
        return;
    if (!*shown)
        setGridType(QStringLiteral("none"));
    else
        setGridType(ZEPPlist::boolean(properties, {Key::legacyHorizontalRulerUnits}).value_or(false)
                        ? QStringLiteral("frequency")
                        : QStringLiteral("time"));
}

bool OscilloscopeMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    // A failure in the base returns before any oscilloscope setting is touched.
    if (!Meter::setProperties(properties, error))
        return false;
    // An absent key leaves its setting as it is. Where an older key has a read of its own, it
    // comes after the current key, so it wins in a document holding both; swapping the two reads
    // would reverse that.
    if (auto gridType = ZEPPlist::string(properties, {Key::gridType}))
        setGridType(*gridType);
    readLegacyGrid(properties);
    if (auto size = ZEPPlist::string(properties, {Key::labelSize}))
        setLabelSize(*size);
    if (auto size = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showLabels))
        setLabelSize(*size);
    if (auto size = ZEPPlist::string(properties, {Key::rulerSize}))
        setRulerSize(*size);
    if (auto size = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showRulers))
        setRulerSize(*size);
    if (auto separate = ZEPPlist::boolean(properties, {Key::displaySeparate}))
        setDisplaySeparate(*separate);
    // Mode 0 stands for separate lanes, any other number for overlaid traces.
    if (auto mode = ZEPPlist::integer(properties, {Key::legacyCombineMode}))
        setDisplaySeparate(*mode == 0);
    // Zooms are rounded to float precision on reading, so a stored 0.1 comes back as about
    // 0.1000000015.
    if (auto zoom = ZEPPlist::number(properties, {Key::zoomHorizontal}))
        setZoomHorizontal(double(float(*zoom)));
    // Maps the older range -1 ... 1 onto zooms 0 ... 1: a speed of 0.5 gives (0.5 + 1) * 0.5 =
    // 0.75. Results outside the zoom range are clamped by the setter.
    if (auto speed = ZEPPlist::number(properties, {Key::legacySpeed}))
        setZoomHorizontal(double((float(*speed) + 1.0f) * 0.5f));
    if (auto zoom = ZEPPlist::number(properties, {Key::zoomVertical, Key::legacyZoom}))
        setZoomVertical(double(float(*zoom)));
    if (auto enabled = ZEPPlist::boolean(properties, {Key::triggerEnabled}))
        setTriggerEnabled(*enabled);
    if (auto threshold = ZEPPlist::number(properties, {Key::triggerThreshold, Key::legacyThreshold}))
        setTriggerThreshold(float(*threshold));
    if (auto down = ZEPPlist::boolean(properties, {Key::triggerDown, Key::legacySlope}))
        setTriggerDown(*down);
    return true;
}
