/*
 * Limits the high-end popover to its trace class's largest resolution, 13, or 8192 points.
 */
#include "meters/spectrum/highend/HighEndMeterPopoverController.h"

#include "meters/spectrum/highend/HighEndMeterTrace.h"

REGISTER_METER_POPOVER_CONTROLLER(HighEndMeterPopoverController)

unsigned HighEndMeterPopoverController::largestResolution() const
{
    return HighEndMeterTrace::largestResolution;
}
