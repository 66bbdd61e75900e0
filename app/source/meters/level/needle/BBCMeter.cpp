/*
 * Registers the meter and its window size of 320 by 132.
 */
#include "meters/level/needle/BBCMeter.h"

#include "meters/window/MeterWindowController.h"

REGISTER_METER(BBCMeter)
REGISTER_METER_WINDOW_SIZE(BBCMeter, QSize(320, 132), QSizeF(320, 132))
