/*
 * Limits the low-end popover to its trace class's largest resolution, 17, or 131072 points.
 */
#include "meters/spectrum/lowend/LowEndMeterPopoverController.h"

#include "meters/spectrum/lowend/LowEndMeterTrace.h"

REGISTER_METER_POPOVER_CONTROLLER(LowEndMeterPopoverController)

unsigned LowEndMeterPopoverController::largestResolution() const
{
    return LowEndMeterTrace::largestResolution;
}
