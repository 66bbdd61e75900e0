/*
 * Registers the dial's window controller, whose behaviour is in the header.
 */
#include "meters/loudness/LUMeterWindowController.h"

REGISTER_METER_WINDOW_CONTROLLER(LUMeterWindowController)
