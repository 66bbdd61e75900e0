#pragma once

#include "meters/measure/DialViewController.h"

/*
    What the view controllers of the needle meters (VUMeterViewController,
    BBCMeterViewController) add to the dial: the dial value of a trace, its
    level in dB relative to the meter's calibration. Main thread only.
*/
class NeedleDialViewController : public DialViewController
{
    Q_OBJECT

public:
    // 20 log10(value) - calibration, in single precision (-inf for 0).
    double dialValueForTraceValue(const MeterTrace &trace, float traceValue) const override;
};
