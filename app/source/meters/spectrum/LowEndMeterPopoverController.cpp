/*
 * Answers the base's largestResolution() with the limit that LowEndMeterTrace itself declares.
 */
#include "meters/spectrum/LowEndMeterPopoverController.h"

#include "meters/spectrum/LowEndMeterTrace.h"

REGISTER_METER_POPOVER_CONTROLLER(LowEndMeterPopoverController)

unsigned LowEndMeterPopoverController::largestResolution() const
{
    return LowEndMeterTrace::largestResolution;
}
