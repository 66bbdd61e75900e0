#pragma once

#include "meters/spectrum/analyser/SpectrumFamilyTraceLayer.h"

class SpectrographMeter;
class SpectrographMeterTrace;

/*
    Draws one SpectrographMeterTrace on the spectrum analyser's log10
    frequency axis from the meter's minimum to its maximum frequency, each
    band at the frequency of its grid (`frequencyForBin`), the levels
    between the meter's amplitude bounds. Without a usable frequency range
    (0 < minimum < maximum) nothing is drawn. Main thread only.
*/
class SpectrographMeterTraceLayer : public SpectrumFamilyTraceLayer
{
public:
    SpectrographMeter *meter() const noexcept { return meter_; }
    void setMeter(SpectrographMeter *meter) noexcept { meter_ = meter; }
    void setTrace(const std::shared_ptr<SpectrographMeterTrace> &trace);

    // The frequency at which band k of the trace's grid is drawn.
    float frequencyForBin(quint64 band) const noexcept;

protected:
    bool amplitudeAxis(double &minimum, double &maximum) const override;
    void forgetMeter() override { meter_ = nullptr; }
    float bandPosition(quint64 band) const override;
    std::optional<BandLayout> bandLayout() const override;

private:
    const SpectrographMeterTrace *trace() const noexcept;

    SpectrographMeter *meter_ = nullptr;
};
