#pragma once

#include "foundation/ZEPObservations.h"
#include "meters/layers/SpectrumTraceLayer.h"

#include <memory>

class SpectrographMeter;
class SpectrographMeterTrace;

/*
    Draws one SpectrographMeterTrace on the spectrum analyser's log10
    frequency axis from the meter's minimum to its maximum frequency: each
    band at the frequency of its grid (`frequencyForBin`), the levels
    between the meter's amplitude bounds. Follows the trace's "hidden".
    Without a usable frequency range (0 < minimum < maximum) nothing is
    drawn. Main thread only.
*/
class SpectrographMeterTraceLayer : public SpectrumTraceLayer
{
public:
    ~SpectrographMeterTraceLayer() override;

    SpectrographMeter *meter() const noexcept { return meter_; }
    void setMeter(SpectrographMeter *meter) noexcept { meter_ = meter; }
    const std::shared_ptr<SpectrographMeterTrace> &trace() const noexcept { return trace_; }
    // Follows the trace's hidden flag; none ends the observation.
    void setTrace(const std::shared_ptr<SpectrographMeterTrace> &trace);

    const MeterTrace *drawnTrace() const noexcept override;
    void detach() override;

    // The frequency at which band k of the trace's grid is drawn.
    float frequencyForBin(quint64 band) const noexcept;

protected:
    bool drawing(Drawing &drawing) const override;
    float bandPosition(quint64 band) const override;

private:
    SpectrographMeter *meter_ = nullptr;
    std::shared_ptr<SpectrographMeterTrace> trace_;
    ZEPObservations observations_;
};
