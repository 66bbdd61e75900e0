/*
 * Gives a new low-end meter its starting values; storing and restoring them is left wholly to the
 * zoom meter base.
 */
#include "meters/spectrum/lowend/LowEndMeter.h"

#include "meters/window/MeterWindowController.h"

REGISTER_METER(LowEndMeter)
REGISTER_METER_WINDOW_SIZE(LowEndMeter, QSize(640, 320))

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
