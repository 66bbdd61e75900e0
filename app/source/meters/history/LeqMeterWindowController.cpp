/*
 * Registers the Leq meter's window controller and defines no behaviour here.
 */
#include "meters/history/LeqMeterWindowController.h"

REGISTER_METER_WINDOW_CONTROLLER(LeqMeterWindowController)
