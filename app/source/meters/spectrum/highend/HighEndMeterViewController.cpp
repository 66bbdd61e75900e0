/*
 * Connects the high-end meter to its view: grid lines, ruler labels and cursor frequencies are
 * worked out from the meter's range, and each suitable trace gets a layer. Control also runs the
 * other way, as a layout passes the plot width to the meter, whose traces then lay their bands
 * again.
 */
#include "meters/spectrum/highend/HighEndMeterViewController.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/spectrum/highend/HighEndMeter.h"
#include "meters/spectrum/highend/HighEndMeterTrace.h"
#include "meters/spectrum/highend/HighEndMeterTraceLayer.h"
#include "ui/layers/ZEPLayerView.h"

REGISTER_METER_VIEW_CONTROLLER(HighEndMeterViewController)

HighEndMeter *HighEndMeterViewController::highEndMeter() const noexcept
{
    return dynamic_cast<HighEndMeter *>(meter());
}

QStringList HighEndMeterViewController::frequencyKeys() const
{
    return {HighEndMeter::Key::minimumFrequency, HighEndMeter::Key::maximumFrequency};
}

std::optional<std::vector<double>> HighEndMeterViewController::gridLines(double width) const
{
    const auto *highEnd = highEndMeter();
    // No meter gives no value at all, which differs from an empty list of lines.
    if (!highEnd)
        return std::nullopt;
    const double low = highEnd->minimumFrequency();
    const double high = highEnd->maximumFrequency();
    std::vector<double> positions;
    // Positions are logarithmic: on an axis from 6 to 24 kHz, 12 kHz lies halfway, since each half
    // is one doubling.
    for (float frequency : FrequencyScale::logarithmicFrequencies(low, high, width))
        positions.push_back(FrequencyScale::logPosition(double(frequency), low, high));
    return positions;
}

std::vector<FrequencyRulerLayer::Label> HighEndMeterViewController::rulerLabels(double width) const
{
    const auto *highEnd = highEndMeter();
    if (!highEnd)
        return {};
    // Unlike in gridLines(), the bounds are rounded to float first; whole values such as 6000 come
    // through unchanged.
    const double low = double(float(highEnd->minimumFrequency()));
    const double high = double(float(highEnd->maximumFrequency()));
    return FrequencyRulerLayer::logAxisLabels(FrequencyScale::logarithmicFrequencies(low, high, width, true), low, high,
                                              FrequencyRulerLayer::LabelKind::LogarithmicLines);
}

std::shared_ptr<SpectrumTraceLayer> HighEndMeterViewController::makeTraceLayer(const std::shared_ptr<MeterTrace> &trace)
{
    // A trace of another class gets no layer.
    auto highEndTrace = std::dynamic_pointer_cast<HighEndMeterTrace>(trace);
    if (!highEndTrace)
        return nullptr;
    auto layer = std::make_shared<HighEndMeterTraceLayer>();
    layer->setMeter(highEndMeter());
    layer->setTrace(highEndTrace);
    return layer;
}

void HighEndMeterViewController::plotDidLayOut(double width)
{
    auto *highEnd = highEndMeter();
    // Only a different width is passed on, because a new one makes the traces lay their bands
    // again and start the display from zero.
    if (highEnd && width != highEnd->width())
        highEnd->setWidth(width);
}

float HighEndMeterViewController::frequencyForPosition(double x) const
{
    const auto *highEnd = highEndMeter();
    return highEnd ? logFrequencyForPosition(x, highEnd->minimumFrequency(), highEnd->maximumFrequency()) : 0.0f;
}
