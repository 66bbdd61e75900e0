/*
 * Registers the trace and passes its default measurement and ballistic to NeedleMeterTrace.
 */
#include "meters/level/needle/BBCMeterTrace.h"

REGISTER_METER_TRACE(BBCMeterTrace)

BBCMeterTrace::BBCMeterTrace() : NeedleMeterTrace(QStringLiteral("peak"), QStringLiteral("BBCEBU")) {}
