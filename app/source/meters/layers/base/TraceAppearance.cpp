/*
 * Finds a trace's colour and a meter's label size by testing at run time for the optional
 * interfaces, with a fallback when none fits.
 */
#include "meters/layers/base/TraceAppearance.h"

#include "meters/model/Meter.h"
#include "meters/model/MeterTrace.h"
#include "meters/settings/Gradient.h"

QColor TraceAppearance::tagColor(const MeterTrace &trace)
{
    if (const auto *colored = dynamic_cast<const MeterTraceColorProvider *>(&trace))
        return colored->color();
    if (const auto *graded = dynamic_cast<const MeterTraceGradientProvider *>(&trace)) {
        // A null gradient falls through to white.
        if (const std::shared_ptr<Gradient> gradient = graded->gradient())
            return gradient->colorForLevel(1.0f);
    }
    return Qt::white;
}

QString TraceAppearance::labelSize(const Meter *meter)
{
    // A null meter makes the cast null too, so it gets the empty size.
    if (const auto *provider = dynamic_cast<const MeterLabelSizeProvider *>(meter))
        return provider->labelSize();
    return {};
}
