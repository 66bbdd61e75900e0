#pragma once

#include "meters/level/needle/NeedleMeter.h"

/*
    The BBC/EBU peak programme meter: needle traces (BBCMeterTrace) on a
    dial running from 34 dB to 3.3 dB below the calibration, marked 1 to 7
    (BBC) and -12 to +12 (EBU). Main thread.
*/
class BBCMeter : public NeedleMeter
{
    METER_CLASS(BBCMeter)

public:
    BBCMeter() = default;
};
