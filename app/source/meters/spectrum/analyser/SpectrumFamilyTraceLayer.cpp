/*
 * Hands a trace's shown bands and appearance to the spectrum drawing and mirrors the trace's
 * hidden flag. The layer follows one trace at a time through setAnalysisTrace(), and both detach()
 * and the destructor pass it null to end the observation.
 */
#include "meters/spectrum/analyser/SpectrumFamilyTraceLayer.h"

#include "meters/spectrum/analyser/SpectrumAnalysisTrace.h"

SpectrumFamilyTraceLayer::~SpectrumFamilyTraceLayer()
{
    setAnalysisTrace(nullptr);
}

const MeterTrace *SpectrumFamilyTraceLayer::drawnTrace() const noexcept
{
    return trace_.get();
}

void SpectrumFamilyTraceLayer::detach()
{
    setAnalysisTrace(nullptr);
    forgetMeter();
}

void SpectrumFamilyTraceLayer::setAnalysisTrace(const std::shared_ptr<SpectrumAnalysisTrace> &trace)
{
    if (trace == trace_)
        return;
    // Must come before trace_ is replaced, since that may release the old trace.
    if (trace_)
        observations_.forget(*trace_);
    trace_ = trace;
    if (!trace_) {
        setHidden(false);
        return;
    }
    setHidden(trace_->isHidden());
    observations_.observe(*trace_, SpectrumAnalysisTrace::Key::hidden,
                          [this](const ZEPObservedChange &) { setHidden(trace_->isHidden()); });
}

bool SpectrumFamilyTraceLayer::drawing(Drawing &drawing) const
{
    if (!trace_ || !amplitudeAxis(drawing.minimumAmplitude, drawing.maximumAmplitude))
        return false;
    trace_->shownBands().copyChannel(0, shownBands_);
    // Points into the member copy, so it holds only until the next call refills shownBands_.
    drawing.bands = shownBands_.data();
    drawing.count = shownBands_.size();
    drawing.style = trace_->style();
    drawing.fill = trace_->fill();
    drawing.lineWidth = trace_->lineWidth();
    drawing.color = trace_->color();
    return true;
}
