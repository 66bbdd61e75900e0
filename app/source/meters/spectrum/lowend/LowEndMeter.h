#pragma once

#include "meters/spectrum/analyser/ZoomSpectrumMeter.h"

/*
    The low-end meter: LowEndMeterTraces over a linear frequency axis from
    0 Hz to `maximumFrequency` (200 Hz at first) in bands 1 Hz wide,
    amplitudes from -96 to -24 dB at first. It has no minimum frequency:
    "minimumFrequency" and "Start Frequency" are not read. Main thread.
*/
class LowEndMeter : public ZoomSpectrumMeter
{
    METER_CLASS(LowEndMeter)

public:
    LowEndMeter() = default;

    // The base construction, then 200 Hz, -96 to -24 dB, the grid on, no
    // labels or rulers.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;
};
