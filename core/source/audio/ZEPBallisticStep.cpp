/*
 * Works out the share of the distance that a block leaves.
 */
#include "audio/ZEPBallisticStep.h"

#include <cmath>

ZEPBallisticStep::Over ZEPBallisticStep::over(double seconds) const noexcept
{
    if (time_ == 0.0)
        return Over(true, 0.0);
    // With amount 0.1 and time 2, one second leaves 0.1^0.5, about 0.316.
    return Over(false, std::pow(amount_, seconds / time_));
}
