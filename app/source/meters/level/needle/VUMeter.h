#pragma once

#include "meters/level/needle/NeedleMeter.h"

#include <memory>

class VUMeterTrace;

/*
    The VU meter: needle traces (VUMeterTrace) on a dial marked in dB
    relative to the calibration, and at most one LED trace, kept at index
    0 by the factory settings, that colours a lamp. Main thread.
*/
class VUMeter : public NeedleMeter
{
    METER_CLASS(VUMeter)

public:
    VUMeter() = default;

    // The first trace of type "led" / "needle"; null when there is none.
    std::shared_ptr<VUMeterTrace> LEDTrace() const;
    std::shared_ptr<VUMeterTrace> firstNeedleTrace() const;
};
