#include "meters/level/needle/BBCMeterViewController.h"

#include <numbers>

REGISTER_METER_VIEW_CONTROLLER(BBCMeterViewController)

namespace {
constexpr double lowestValue = -34;
constexpr double highestValue = -3.3;
} // namespace

double BBCMeterViewController::radiansForValue(double value) const
{
    // p: the needle's deflection in degrees from upright, positive to the right.
    const double x = valueOnScale(value, lowestValue, highestValue);
    const float p = singlePrecisionCubic(x, 32, 0.6548, 0.2127, -0.005, -37.5);
    const float turn = (90.0f - p) / 180.0f;
    return double(turn) * std::numbers::pi;
}
