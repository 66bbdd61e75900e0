#pragma once

#include "meters/spectrum/analyser/SpectrumFamilyTraceLayer.h"

class HighEndMeter;
class HighEndMeterTrace;

/*
    Draws one HighEndMeterTrace on the log10 axis from the meter's minimum
    to its maximum frequency: band k at fmin + k (fmax - fmin) / width, the
    lower edge of the trace's linear band k while the plot is a whole
    number of points no wider than the trace's band count. Nothing without
    a usable range or width. Main thread only.
*/
class HighEndMeterTraceLayer : public SpectrumFamilyTraceLayer
{
public:
    void setMeter(HighEndMeter *meter) noexcept { meter_ = meter; }
    void setTrace(const std::shared_ptr<HighEndMeterTrace> &trace);
    float frequencyForBin(quint64 band) const noexcept;

protected:
    bool amplitudeAxis(double &minimum, double &maximum) const override;
    void forgetMeter() override { meter_ = nullptr; }
    float bandPosition(quint64 band) const override;

private:
    HighEndMeter *meter_ = nullptr;
};
