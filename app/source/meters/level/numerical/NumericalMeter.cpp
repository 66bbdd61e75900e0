/*
 * Restores a numerical meter and fits its window to its rows. The base class restores first, then
 * an older document's meter-wide clip settings are written into each numerical trace, and the
 * window grows last because its height is summed from the traces.
 */
#include "meters/level/numerical/NumericalMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/settings/MeterSettingsDefaults.h"
#include "meters/window/MeterWindowController.h"

#include <cmath>

REGISTER_METER(NumericalMeter)
REGISTER_METER_WINDOW_SIZE(NumericalMeter, QSize(240, 160))

bool NumericalMeter::setProperties(const QVariantMap &stored, ZEPErrorRef *error)
{
    const QVariantMap properties = MeterSettingsDefaults::withDefaultsForWrongTypes(className(), stored);
    if (!Meter::setProperties(properties, error))
        return false;
    applyLegacyClipSettings(properties);
    growWindowToRows();
    return true;
}

void NumericalMeter::applyLegacyClipSettings(const QVariantMap &properties)
{
    const auto samples = ZEPPlist::integer(properties, {Key::legacyClipSamples});
    const auto atOrOver = ZEPPlist::boolean(properties, {Key::legacyClipComparator});
    // A negative amplitude has no level; it is ignored.
    const double amplitude = ZEPPlist::number(properties, {Key::legacyClipThreshold}).value_or(-1.0);
    // Amplitude 1 becomes 0 dB and 0.5 about -6.02 dB; 0 becomes minus infinity, which
    // setClipThreshold() ignores.
    const std::optional<float> threshold =
        amplitude >= 0 ? std::optional(20.0f * std::log10(float(amplitude))) : std::nullopt;
    const auto digits = ZEPPlist::integer(properties, {Key::legacyDecibelFractionDigits});
    for (const auto &entry : traces()) {
        auto *trace = dynamic_cast<NumericalMeterTrace *>(entry.get());
        if (!trace)
            continue;
        // An absent or negative number leaves the trace's own value; -1 cast to quint64 would be a
        // huge count.
        if (samples && *samples >= 0)
            trace->setSamplesForClip(quint64(*samples));
        if (atOrOver)
            trace->setClipComparator(*atOrOver ? QStringLiteral("atOrOver") : QStringLiteral("over"));
        if (threshold)
            trace->setClipThreshold(*threshold);
        if (digits && *digits >= 0)
            trace->setFractionalDigits(quint64(*digits));
    }
}

double NumericalMeter::neededHeight() const noexcept
{
    // Rows of 80 and 96 give 39 + 80 + 96 = 215; traces of another class add nothing.
    double height = 39;
    for (const auto &entry : traces())
        if (const auto *trace = dynamic_cast<const NumericalMeterTrace *>(entry.get()))
            height += trace->rowHeight();
    return height;
}

void NumericalMeter::growWindowToRows()
{
    MeterCompanions *window = companions();
    if (!window)
        return;
    const double needed = neededHeight();
    QRectF frame = window->frame();
    if (frame.height() >= needed)
        return;
    // Frames are in screen coordinates with the origin at the bottom left:
    // the top edge stays where it was.
    const double top = frame.y() + frame.height();
    // With y 100 and height 160 the top is 260. If 215 is needed, moveTop() sets y to 45 without
    // changing the height, and 45 + 215 is 260 again.
    frame.setHeight(needed);
    frame.moveTop(top - needed);
    window->setFrame(frame);
}
