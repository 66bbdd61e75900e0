/*
 * Registers the dial's trace and gives it its default gradient.
 */
#include "meters/loudness/LUMeterTrace.h"

REGISTER_METER_TRACE(LUMeterTrace)

LUMeterTrace::LUMeterTrace() : LoudnessTrace(QStringLiteral("white")) {}
