/*
 * Registers BBCMeterPopoverController through the popover registration macro and does nothing
 * else.
 */
#include "meters/level/BBCMeterPopoverController.h"

REGISTER_METER_POPOVER_CONTROLLER(BBCMeterPopoverController)
