/*
 * Answers the base's largestResolution() with the trace class's own constant, so both share one
 * limit.
 */
#include "meters/spectrum/HighEndMeterPopoverController.h"

#include "meters/spectrum/HighEndMeterTrace.h"

REGISTER_METER_POPOVER_CONTROLLER(HighEndMeterPopoverController)

unsigned HighEndMeterPopoverController::largestResolution() const
{
    return HighEndMeterTrace::largestResolution;
}
