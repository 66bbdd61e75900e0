#include "audio/ZEPBallisticStep.h"

#include <cmath>

float ZEPBallisticStep::valueAfter(float shown, float measured, double seconds) const noexcept
{
    if (time_ == 0.0)
        return measured;
    const double distance = double(shown) - double(measured);
    return float(double(measured) + distance * std::pow(amount_, seconds / time_));
}
