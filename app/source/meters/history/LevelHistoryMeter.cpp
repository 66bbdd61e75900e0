/*
 * Registers the level history meter and its window size, with no other behaviour here.
 */
#include "meters/history/LevelHistoryMeter.h"

#include "meters/window/MeterWindowController.h"

REGISTER_METER(LevelHistoryMeter)
REGISTER_METER_WINDOW_SIZE(LevelHistoryMeter, QSize(540, 320))
