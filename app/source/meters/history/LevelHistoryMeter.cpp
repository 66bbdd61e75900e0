#include "meters/history/LevelHistoryMeter.h"

REGISTER_METER(LevelHistoryMeter)
