/*
 * Turns LU values into needle angles and picks the arc layout that matches the meter's scale. Both
 * read the scale from the meter when asked, so a scale change needs no more here than the rebuild
 * its observation triggers.
 */
#include "meters/loudness/LUMeterViewController.h"

#include "meters/loudness/LUMeter.h"

#include <numbers>

REGISTER_METER_VIEW_CONTROLLER(LUMeterViewController)

namespace {
// How far the needle may pass each end, as a fraction of the scale.
constexpr double belowBottom = 0.17 / 27;
constexpr double aboveTop = 0.173 / 27;
} // namespace

LUMeterViewController::~LUMeterViewController()
{
    observations_.clear();
}

void LUMeterViewController::setMeter(Meter *meter)
{
    // Cleared before the switch so that the old meter's scale can no longer trigger a rebuild.
    observations_.clear();
    DialViewController::setMeter(meter);
    if (auto *loudnessMeter = dynamic_cast<LUMeter *>(meter))
        observations_.observe(*loudnessMeter, LUMeter::Key::scale,
                              [this](const ZEPObservedChange &) { rebuildDial(); });
}

QString LUMeterViewController::dialLayoutName() const
{
    const auto *loudnessMeter = dynamic_cast<const LUMeter *>(meter());
    // The meter holds one of its two scale names only.
    return QStringLiteral("LUMeterArcLayouts_") + (loudnessMeter ? loudnessMeter->scale() : LUScale::plus9);
}

double LUMeterViewController::radiansForValue(double value) const
{
    const auto *loudnessMeter = dynamic_cast<const LUMeter *>(meter());
    const auto range = loudnessMeter ? LUScale::rangeNamed(loudnessMeter->scale()) : std::nullopt;
    if (!range)
        return 0;
    const double span = range->span();
    const double x = valueOnScale(value, range->lowest - belowBottom * span, range->highest + aboveTop * span);
    // Higher values give smaller angles: on plus9, 0 LU is at position 2/3, so the angle is 3pi/4
    // - pi/3 = 5pi/12.
    return 3 * std::numbers::pi / 4 - range->positionForValue(x) * std::numbers::pi / 2;
}
