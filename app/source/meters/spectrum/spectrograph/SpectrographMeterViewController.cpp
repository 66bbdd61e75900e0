/*
 * Connects a spectrum meter to the shared spectrum view. The base asks for grid lines, labels,
 * ranges and trace layers, and the overrides answer from the current meter's settings. They reach
 * it through spectrographMeter, which may give null, so they have an empty or zero answer for that
 * case. The static helpers take the meter as an argument and so work without a controller.
 */
#include "meters/spectrum/spectrograph/SpectrographMeterViewController.h"

#include "meters/layers/frequency/FrequencyGridTypes.h"
#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/spectrograph/SpectrographMeter.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTraceLayer.h"
#include "ui/layers/ZEPLayerView.h"

REGISTER_METER_VIEW_CONTROLLER(SpectrographMeterViewController)

SpectrographMeter *SpectrographMeterViewController::spectrographMeter() const noexcept
{
    // The pointer form of dynamic_cast gives null both when there is no meter and when it is of
    // another class, so one test covers both cases for the callers.
    return dynamic_cast<SpectrographMeter *>(meter());
}

std::optional<std::vector<double>> SpectrographMeterViewController::gridLinesFor(const SpectrographMeter &meter,
                                                                                 double width)
{
    return FrequencyGridTypes::gridLines(meter.gridType(), meter.minimumFrequency(), meter.maximumFrequency(), width);
}

std::vector<FrequencyRulerLayer::Label> SpectrographMeterViewController::rulerLabelsFor(const SpectrographMeter &meter,
                                                                                        double width)
{
    return FrequencyGridTypes::rulerLabels(meter.gridType(), meter.minimumFrequency(), meter.maximumFrequency(), width);
}

QStringList SpectrographMeterViewController::axisKeys() const
{
    using Key = SpectrographMeter::Key;
    // The settings read by gridLinesFor, rulerLabelsFor and amplitudeRange. A setting newly used
    // by one of them belongs in this list as well.
    return {Key::gridType, Key::minimumFrequency, Key::maximumFrequency, Key::minimumAmplitude, Key::maximumAmplitude};
}

QStringList SpectrographMeterViewController::layoutKeys() const
{
    // Kept apart from the axis keys: rulerSize changes the room the ruler takes, not the values
    // along the axes.
    return {SpectrographMeter::Key::rulerSize};
}

double SpectrographMeterViewController::rulerSize() const
{
    const auto *spectrograph = spectrographMeter();
    return spectrograph ? pointSizeForSizeName(spectrograph->rulerSize()) : 0;
}

std::pair<double, double> SpectrographMeterViewController::amplitudeRange() const
{
    const auto *spectrograph = spectrographMeter();
    return spectrograph ? std::pair{spectrograph->minimumAmplitude(), spectrograph->maximumAmplitude()}
                        : std::pair{0.0, 0.0};
}

std::optional<std::vector<double>> SpectrographMeterViewController::gridLines(double width) const
{
    const auto *spectrograph = spectrographMeter();
    // Without a meter the result is no value at all, which differs from an empty list of lines;
    // rulerLabels has no such distinction and returns an empty list.
    return spectrograph ? gridLinesFor(*spectrograph, width) : std::nullopt;
}

std::vector<FrequencyRulerLayer::Label> SpectrographMeterViewController::rulerLabels(double width) const
{
    const auto *spectrograph = spectrographMeter();
    return spectrograph ? rulerLabelsFor(*spectrograph, width) : std::vector<FrequencyRulerLayer::Label>();
}

std::shared_ptr<SpectrumTraceLayer>
SpectrographMeterViewController::makeTraceLayer(const std::shared_ptr<MeterTrace> &trace)
{
    auto spectrumTrace = std::dynamic_pointer_cast<SpectrographMeterTrace>(trace);
    // A trace of another class gets no layer, so the caller has to expect null.
    if (!spectrumTrace)
        return nullptr;
    auto layer = std::make_shared<SpectrographMeterTraceLayer>();
    // The meter is set before the trace, so anything setTrace sets off already finds the axis
    // bounds. The layer keeps a plain pointer, which must be cleared through forgetMeter before
    // the meter goes away.
    layer->setMeter(spectrographMeter());
    layer->setTrace(spectrumTrace);
    return layer;
}

float SpectrographMeterViewController::frequencyForPosition(double x) const
{
    const auto *spectrograph = spectrographMeter();
    // The axis is logarithmic, so the middle of the default range is sqrt(20 * 24000), about 693
    // Hz, and not the 12010 Hz of a linear axis.
    return spectrograph ? logFrequencyForPosition(x, spectrograph->minimumFrequency(), spectrograph->maximumFrequency())
                        : 0.0f;
}
