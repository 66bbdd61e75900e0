/*
 * Registers BBCMeter through the meter registration macro and does nothing else.
 */
#include "meters/level/BBCMeter.h"

REGISTER_METER(BBCMeter)
