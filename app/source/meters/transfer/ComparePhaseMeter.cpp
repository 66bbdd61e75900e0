/*
 * Registers the phase difference meter with a 640 by 320 window size.
 */
#include "meters/transfer/ComparePhaseMeter.h"

#include "meters/window/MeterWindowController.h"

REGISTER_METER(ComparePhaseMeter)
REGISTER_METER_WINDOW_SIZE(ComparePhaseMeter, QSize(640, 320))
