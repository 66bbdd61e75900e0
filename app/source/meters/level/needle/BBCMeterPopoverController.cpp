/*
 * Registers the popover controller; its behaviour comes from NeedleMeterPopoverController.
 */
#include "meters/level/needle/BBCMeterPopoverController.h"

REGISTER_METER_POPOVER_CONTROLLER(BBCMeterPopoverController)
