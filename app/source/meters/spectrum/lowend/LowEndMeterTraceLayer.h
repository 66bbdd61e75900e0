#pragma once

#include "meters/spectrum/analyser/SpectrumFamilyTraceLayer.h"

class LowEndMeter;
class LowEndMeterTrace;

/*
    Draws one LowEndMeterTrace on a linear axis from 0 Hz to the meter's
    maximum frequency: band k, 1 Hz wide and centred on k + 1 Hz, at its
    centre. Nothing while the maximum is not above 0. Main thread only.
*/
class LowEndMeterTraceLayer : public SpectrumFamilyTraceLayer
{
public:
    void setMeter(LowEndMeter *meter) noexcept { meter_ = meter; }
    void setTrace(const std::shared_ptr<LowEndMeterTrace> &trace);

protected:
    bool amplitudeAxis(double &minimum, double &maximum) const override;
    void forgetMeter() override { meter_ = nullptr; }
    float bandPosition(quint64 band) const override;

private:
    LowEndMeter *meter_ = nullptr;
};
