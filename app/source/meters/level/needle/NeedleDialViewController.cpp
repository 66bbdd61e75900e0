/*
 * Computes a trace's dial value with the meter's calibration, or with 0 when the meter is not a
 * needle meter.
 */
#include "meters/level/needle/NeedleDialViewController.h"

#include "meters/level/needle/NeedleMeter.h"

double NeedleDialViewController::dialValueForTraceValue(const MeterTrace &, float traceValue) const
{
    const auto *needleMeter = dynamic_cast<const NeedleMeter *>(meter());
    return NeedleMeter::dialValue(traceValue, needleMeter ? needleMeter->calibration() : 0.0);
}
