/*
 * Gives a new meter its starting values once the base's init() has succeeded; after a failure none
 * is set.
 */
#include "meters/spectrum/LowEndMeter.h"

REGISTER_METER(LowEndMeter)

bool LowEndMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    setMaximumFrequency(200);
    setMinimumAmplitude(-96);
    setMaximumAmplitude(-24);
    setShowGrid(true);
    setLabelSize(Names::sizes.first());
    setRulerSize(Names::sizes.first());
    return true;
}
