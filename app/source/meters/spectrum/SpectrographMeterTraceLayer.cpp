#include "meters/spectrum/SpectrographMeterTraceLayer.h"

#include "meters/layers/FrequencyScale.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/SpectrographMeter.h"
#include "meters/spectrum/SpectrographMeterTrace.h"

#include <cmath>

SpectrographMeterTraceLayer::~SpectrographMeterTraceLayer()
{
    setTrace(nullptr);
}

void SpectrographMeterTraceLayer::setTrace(const std::shared_ptr<SpectrographMeterTrace> &trace)
{
    if (trace == trace_)
        return;
    if (trace_)
        observations_.forget(*trace_);
    trace_ = trace;
    if (!trace_) {
        setHidden(false);
        return;
    }
    setHidden(trace_->isHidden());
    observations_.observe(*trace_, SpectrographMeterTrace::Key::hidden,
                          [this](const ZEPObservedChange &) { setHidden(trace_->isHidden()); });
}

const MeterTrace *SpectrographMeterTraceLayer::drawnTrace() const noexcept
{
    return trace_.get();
}

void SpectrographMeterTraceLayer::detach()
{
    setTrace(nullptr);
    setMeter(nullptr);
}

float SpectrographMeterTraceLayer::frequencyForBin(quint64 band) const noexcept
{
    if (!trace_)
        return 0;
    const unsigned grid = trace_->interpolation();
    auto tableEntry = [band](const QList<double> &table) {
        return band < quint64(table.size()) ? float(table[qsizetype(band)]) : 0.0f;
    };
    switch (grid) {
    case SpectrumBandGrid::rawBins:
        return float(band) * float(trace_->sampleRate() / double(std::exp2(float(trace_->resolution()))));
    case 15:
        return tableEntry(twoThirdOctaveBandFrequencies());
    case 25:
        return tableEntry(criticalBandFrequencies());
    case 31:
        return tableEntry(thirdOctaveBandFrequencies());
    default:
        return SpectrumTraceGeometry::octaveBandFrequency(band, grid);
    }
}

bool SpectrographMeterTraceLayer::drawing(Drawing &frame) const
{
    if (!trace_ || !meter_ || !FrequencyScale::isUsableRange(meter_->minimumFrequency(), meter_->maximumFrequency()))
        return false;
    const ZEPAudioBufferList &display = trace_->displayBuffer();
    frame.bands = display.channel(0);
    frame.count = display.frames();
    frame.style = trace_->style();
    frame.fill = trace_->fill();
    frame.lineWidth = trace_->lineWidth();
    frame.color = trace_->color();
    frame.minimumAmplitude = meter_->minimumAmplitude();
    frame.maximumAmplitude = meter_->maximumAmplitude();
    return true;
}

float SpectrographMeterTraceLayer::bandPosition(quint64 band) const
{
    return SpectrumTraceGeometry::positionForFrequency(double(frequencyForBin(band)), meter_->minimumFrequency(),
                                                       meter_->maximumFrequency());
}
