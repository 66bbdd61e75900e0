/*
 * Holds the goniometer's display settings and carries them to and from stored property maps.
 * Loading goes through the same setters as the user's changes, so stored values get the same range
 * check and announcement. Keys of older documents are read along with the present ones, and an old
 * display mode is handed on to the traces.
 */
#include "meters/timedomain/lissajous/LissajousMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacySizeKeys.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/timedomain/lissajous/LissajousFigure.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"
#include "meters/window/MeterWindowController.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(LissajousMeter)
REGISTER_METER_WINDOW_SIZE(LissajousMeter, QSize(337, 337), QSizeF(1, 1))

LissajousMeter::~LissajousMeter() = default;

bool LissajousMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    // Set directly, without an announcement, and only once the base has succeeded.
    labelSize_ = QStringLiteral("none");
    showGrid_ = true;
    return true;
}

void LissajousMeter::setLabelSize(const QString &labelSize)
{
    setAndAnnounce(labelSize_, labelSize, Key::labelSize);
}

void LissajousMeter::setShowGrid(bool show)
{
    setAndAnnounce(showGrid_, show, Key::showGrid);
}

void LissajousMeter::setZoom(double zoom)
{
    // A NaN would pass through the clamp and be stored; the zoom so far is kept instead. Other
    // values are brought into range: 5 becomes 3.
    if (std::isnan(zoom))
        return;
    setAndAnnounce(zoom_, std::clamp(zoom, LissajousFigure::minimumZoom, LissajousFigure::maximumZoom), Key::zoom);
}

void LissajousMeter::setAutozoomEnabled(bool enabled)
{
    setAndAnnounce(autozoomEnabled_, enabled, Key::autozoomEnabled);
}

QVariantMap LissajousMeter::properties() const
{
    QVariantMap properties = Meter::properties();
    properties.insert(Key::labelSize, labelSize_);
    properties.insert(Key::showGrid, showGrid_);
    properties.insert(Key::zoom, zoom_);
    properties.insert(Key::autozoomEnabled, autozoomEnabled_);
    return properties;
}

void LissajousMeter::applyLegacyDisplayMode(const QVariantMap &properties)
{
    const auto number = ZEPPlist::integer(properties, {Key::legacyDisplayMode});
    if (!number)
        return;
    const QStringList &modes = LissajousMeterTrace::Names::modes;
    // The old number is an index into the list of modes. One outside it, such as -1, gives an
    // empty name, which is still set and so replaces the mode a trace had.
    const QString mode = *number >= 0 && *number < modes.size() ? modes[qsizetype(*number)] : QString();
    for (const auto &entry : traces())
        if (auto *trace = dynamic_cast<LissajousMeterTrace *>(entry.get()))
            trace->setMode(mode);
}

bool LissajousMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    // When the base fails, none of the settings below has been touched.
    if (!Meter::setProperties(properties, error))
        return false;
    if (auto size = ZEPPlist::string(properties, {Key::labelSize}))
        setLabelSize(*size);
    // Applied after the present key, so a size derived from the old keys wins when both give one.
    if (auto size = LegacySizeKeys::sizeName(properties, LegacySizeKeys::showLabels))
        setLabelSize(*size);
    if (auto show = ZEPPlist::boolean(properties, {Key::showGrid}))
        setShowGrid(*show);
    // Narrowed to float precision on the way in: a stored 0.1 becomes about 0.1000000015.
    if (auto zoom = ZEPPlist::number(properties, {Key::zoom}))
        setZoom(double(float(*zoom)));
    if (auto enabled = ZEPPlist::boolean(properties, {Key::autozoomEnabled, Key::legacyAutozoom}))
        setAutozoomEnabled(*enabled);
    // Comes after the base has taken its properties, so that the old mode goes to the traces the
    // meter holds by then and is not overwritten by that step.
    applyLegacyDisplayMode(properties);
    return true;
}
