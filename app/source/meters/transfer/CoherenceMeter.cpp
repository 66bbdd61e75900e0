/*
 * Registers the coherence meter with a 640 by 320 window size.
 */
#include "meters/transfer/CoherenceMeter.h"

#include "meters/window/MeterWindowController.h"

REGISTER_METER(CoherenceMeter)
REGISTER_METER_WINDOW_SIZE(CoherenceMeter, QSize(640, 320))
