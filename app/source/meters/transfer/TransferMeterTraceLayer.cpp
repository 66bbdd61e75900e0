/*
 * Supplies the drawing data for one transfer trace: its band values, vertical range and
 * appearance, and the horizontal position of each band. It needs a trace, a meter for the
 * frequency range and an axis callback for the amplitudes; without one of them drawing() returns
 * false.
 */
#include "meters/transfer/TransferMeterTraceLayer.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/layers/frequency/SpectrumTraceGeometry.h"
#include "meters/transfer/TransferMeter.h"
#include "meters/transfer/TransferMeterTrace.h"

#include <algorithm>

// Old observations go first, so the previous trace can no longer change this layer's visibility. A
// null trace leaves the layer unhidden.
void TransferMeterTraceLayer::setTrace(const std::shared_ptr<TransferMeterTrace> &trace)
{
    observations_.clear();
    trace_ = trace;
    setHidden(trace_ && trace_->isHidden());
    if (trace_)
        observations_.observe(*trace_, MeterTrace::Key::hidden,
                              [this](const ZEPObservedChange &) { setHidden(trace_ && trace_->isHidden()); });
}

const MeterTrace *TransferMeterTraceLayer::drawnTrace() const noexcept
{
    return trace_.get();
}

// Dropping the trace through setTrace also ends its observation.
void TransferMeterTraceLayer::detach()
{
    setTrace(nullptr);
    meter_ = nullptr;
    axis_ = nullptr;
}

namespace {

// Moves the values within `share` of the axis's height from either end
// in to that distance from it.
void keepInside(std::vector<float> &values, double bottom, double top, double share)
{
    // Written as negations so that not-a-number is refused too. A share of 0.5 or more would put
    // low at or above high, which std::clamp does not allow.
    if (!(share > 0) || !(share < 0.5))
        return;
    // From -60 to 0 with a share of 0.01 the margin is 0.6, so values end up between -59.4 and
    // -0.6.
    const double margin = (top - bottom) * share;
    const auto low = float(bottom + margin);
    const auto high = float(top - margin);
    for (float &value : values)
        value = std::clamp(value, low, high);
}

} // namespace

double TransferMeterTraceLayer::endInset(double lineWidth) noexcept
{
    // Half the line, and the one-point border the grid draws round the plot.
    return std::max(0.0, lineWidth) / 2 + 1;
}

bool TransferMeterTraceLayer::drawing(Drawing &drawing) const
{
    if (!trace_ || !meter_ || !axis_
        || !FrequencyScale::isUsableRange(meter_->minimumFrequency(), meter_->maximumFrequency()))
        return false;
    const auto axis = axis_();
    if (!axis)
        return false;
    trace_->display().copyChannel(0, values_);
    // The inset is divided by the height to give a share. A height of 0 makes it infinite, which
    // keepInside refuses.
    if (endsReached_)
        keepInside(values_, axis->first, axis->second, endInset(trace_->lineWidth()) / bounds().height());
    drawing.bands = values_.data();
    drawing.count = values_.size();
    drawing.asValues = true;
    drawing.minimumAmplitude = axis->first;
    drawing.maximumAmplitude = axis->second;
    drawing.style = trace_->style();
    drawing.fill = trace_->fill();
    drawing.lineWidth = trace_->lineWidth();
    drawing.color = trace_->color();
    return true;
}

// Reads the trace and meter unchecked, so both must be set, as drawing() verifies.
float TransferMeterTraceLayer::bandPosition(quint64 band) const
{
    const float frequency =
        SpectrumTraceGeometry::bandFrequency(band, trace_->interpolation(), trace_->sampleRate(), trace_->resolution());
    return SpectrumTraceGeometry::positionForFrequency(double(frequency), meter_->minimumFrequency(),
                                                       meter_->maximumFrequency());
}
