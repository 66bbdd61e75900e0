/*
 * Puts the zoom spectrum view on a linear axis that starts at 0 Hz. Grid lines, ruler labels and
 * the pointer's frequency are all scaled by the meter's maximum frequency, read afresh on each
 * call, so they agree with one another. If the attached meter is missing or of another class, that
 * maximum counts as 0.
 */
#include "meters/spectrum/lowend/LowEndMeterViewController.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/spectrum/lowend/LowEndMeter.h"
#include "meters/spectrum/lowend/LowEndMeterTrace.h"
#include "meters/spectrum/lowend/LowEndMeterTraceLayer.h"
#include "ui/layers/ZEPLayerView.h"

REGISTER_METER_VIEW_CONTROLLER(LowEndMeterViewController)

LowEndMeter *LowEndMeterViewController::lowEndMeter() const noexcept
{
    return dynamic_cast<LowEndMeter *>(meter());
}

float LowEndMeterViewController::maximum() const noexcept
{
    const auto *lowEnd = lowEndMeter();
    return lowEnd ? float(lowEnd->maximumFrequency()) : 0.0f;
}

QStringList LowEndMeterViewController::frequencyKeys() const
{
    // The maximum is the one key named here because the lower end of the axis is fixed at 0 Hz.
    return {LowEndMeter::Key::maximumFrequency};
}

std::optional<std::vector<double>> LowEndMeterViewController::gridLines(double width) const
{
    (void)width;
    const float end = maximum();
    std::vector<double> positions;
    // Positions are fractions of the axis, so the width is not needed: with a maximum of 120 Hz,
    // the 30 Hz line stands at 0.25.
    for (float frequency : FrequencyScale::evenFrequencies(end, lineSpacing, false))
        positions.push_back(double(frequency / end));
    return positions;
}

std::vector<FrequencyRulerLayer::Label> LowEndMeterViewController::rulerLabels(double width) const
{
    (void)width;
    const float end = maximum();
    std::vector<FrequencyRulerLayer::Label> labels;
    for (float frequency : FrequencyScale::evenFrequencies(end, lineSpacing, true))
        labels.push_back({FrequencyScale::frequencyText(frequency), double(frequency / end),
                          RulerLabelChoice::stepRank(double(frequency), 0, double(lineSpacing))});
    return labels;
}

std::shared_ptr<SpectrumTraceLayer> LowEndMeterViewController::makeTraceLayer(const std::shared_ptr<MeterTrace> &trace)
{
    // A trace of another class gets no layer, so the caller must accept null.
    auto lowEndTrace = std::dynamic_pointer_cast<LowEndMeterTrace>(trace);
    if (!lowEndTrace)
        return nullptr;
    auto layer = std::make_shared<LowEndMeterTraceLayer>();
    layer->setMeter(lowEndMeter());
    layer->setTrace(lowEndTrace);
    return layer;
}

// The inverse of the grid's scaling: with a maximum of 120 Hz, a point a quarter of the way across
// the meter layer reads 30 Hz.
float LowEndMeterViewController::frequencyForPosition(double x) const
{
    const auto *lowEnd = lowEndMeter();
    const double width = meterLayer() ? meterLayer()->bounds().width() : 0;
    return lowEnd ? float(lowEnd->maximumFrequency() * x / width) : 0.0f;
}
