#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/frequency/SpectrumTraceLayer.h"

#include <memory>
#include <vector>

class SpectrumAnalysisTrace;

/*
    The trace layer of the spectrum family's line spectra: draws a
    SpectrumAnalysisTrace's display bands in its style, fill, line width
    and colour, and follows its "hidden". A member gives the amplitude
    axis of its meter (false when its axis is not usable, which draws
    nothing) and where band k lies. Main thread only.
*/
class SpectrumFamilyTraceLayer : public SpectrumTraceLayer
{
public:
    ~SpectrumFamilyTraceLayer() override;

    const MeterTrace *drawnTrace() const noexcept override;
    void detach() override;

protected:
    const std::shared_ptr<SpectrumAnalysisTrace> &analysisTrace() const noexcept { return trace_; }
    // Follows the trace's hidden flag; none ends the observation.
    void setAnalysisTrace(const std::shared_ptr<SpectrumAnalysisTrace> &trace);
    virtual bool amplitudeAxis(double &minimum, double &maximum) const = 0;
    virtual void forgetMeter() = 0;

    bool drawing(Drawing &drawing) const override;

private:
    // The trace's shown bands, copied for each frame (read without a lock).
    mutable std::vector<float> shownBands_;
    std::shared_ptr<SpectrumAnalysisTrace> trace_;
    ZEPObservations observations_;
};
